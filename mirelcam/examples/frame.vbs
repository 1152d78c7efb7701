' Takes one frame from the Sablon disk camera on a physical drive, saves it
' as a BMP file and shows how a refusal reads.
'   cscript //nologo frame.vbs [drive] [folder]
Option Explicit
Dim drive, folder, b, t, c, p, x, y, w, h, lo, hi, frame
drive = 0
folder = "."
If WScript.Arguments.Count > 0 Then drive = CLng(WScript.Arguments(0))
If WScript.Arguments.Count > 1 Then folder = WScript.Arguments(1)

Set b = CreateObject("MirelVoz.MirelBuilder")
t = b.GetUsb3CameraType(drive)              ' 99: no Sablon camera on that drive
If t = 99 Then
    WScript.Echo "no camera on drive " & drive
    WScript.Quit 1
End If
b.CreateCamera t, c                         ' the camera comes back through c
c.OpenCamera drive                          ' a disk camera's number is its drive's
c.GetProperty p
p.GetFullROI x, y, w, h
WScript.Echo "camera type " & t & ", sensor " & w & " x " & h
p.SetROI 0, 0, 640, 480
p.GetShutterRange lo, hi
WScript.Echo "shutter " & lo & " to " & hi
p.SetGamma 120
WScript.Echo "gamma " & p.GetGamma()

c.SetBufferSamples 1                        ' frames kept for GetData
p.SetTimeout 10000                          ' GetData waits up to 10 s for the first frame
c.Play
WScript.Echo "status " & c.GetStatus()      ' 1: playing
c.GetData frame                             ' the frame's bytes: an array of 640 x 480 x 4
WScript.Echo "frame " & VarType(frame)      ' 8209: vbArray + vbByte
c.SaveImage folder & "\frame.bmp", frame, 640, 480, 32, 640 * 4, 0, 0
c.Stop

' A refusal raises an error whose description says what was wrong.
On Error Resume Next
p.SetROI 0, 0, 99999, 99999
WScript.Echo Hex(Err.Number) & " " & Err.Description
Err.Clear
p.SetTimeout "soon"
WScript.Echo Hex(Err.Number) & " " & Err.Description
On Error GoTo 0
WScript.Echo "done"
