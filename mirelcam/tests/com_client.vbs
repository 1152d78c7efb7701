' A scripting client of the camera server: every argument a script passes
' is one of its variables. Prints one line per step and saves each frame it
' takes as a BMP file in <folder>, for com_clients_test.sh to check.
'   cscript //nologo com_client.vbs <drive index> <folder>
Option Explicit
Dim drive, folder, b, t, c, p, x, y, w, h, lo, hi, frame, r, kept
drive = CLng(WScript.Arguments(0))
folder = WScript.Arguments(1)

' The frame's pixels, all w x h of them, as the server writes them to a file:
' a success also shows the array holds the whole frame.
Sub Keep(name)
    c.SaveImage folder & "\" & name & ".bmp", frame, w, h, 32, w * 4, 0, 0
End Sub

Set b = CreateObject("MirelVoz.MirelBuilder")
t = b.GetUsb3CameraType(drive)
b.CreateCamera t, c
WScript.Echo "open " & c.OpenCamera(drive)
c.GetProperty p
' A small region keeps the files small.
p.SetROI 0, 0, 640, 480
p.GetFullROI x, y, w, h
WScript.Echo "full roi " & TypeName(w) & " " & (w > 0 And h > 0)
p.GetROI x, y, w, h
WScript.Echo "roi " & TypeName(w) & " " & (w > 0 And h > 0)
p.GetColorGainRange 14, lo, hi
WScript.Echo "colour gain range " & TypeName(lo) & " " & (lo <= hi)
On Error Resume Next
For Each r In Array("GetDigitalGlobalGainRange", "GetAnalogGlobalGainRange", "GetThreshRange", "GetShutterRange")
    lo = Empty
    hi = Empty
    Err.Clear
    Execute "p." & r & " lo, hi"
    ' A setting the model lacks answers E_NOTIMPL; a type mismatch is error 13.
    WScript.Echo r & " " & (Err.Number <> 13 And (Err.Number <> 0 Or TypeName(lo) = "Long"))
Next
lo = Empty
hi = Empty
Err.Clear
p.GetColorOffsetRange 14, lo, hi
WScript.Echo "GetColorOffsetRange " & (Err.Number <> 13 And (Err.Number <> 0 Or TypeName(lo) = "Long"))
' The serial number goes over as a string; this model keeps none and says so.
r = "12345678"
Err.Clear
p.SetSerialNum r
WScript.Echo "serial " & Hex(Err.Number) & " " & TypeName(p.GetSerialNum)
On Error GoTo 0
' A refusal comes with its reason; a call with an argument too many is refused.
On Error Resume Next
Err.Clear
p.SetROI 0, 0, 99999, 99999
WScript.Echo "window beyond the sensor " & Hex(Err.Number) & " " & (InStr(Err.Description, "SetROI: ") = 1)
Err.Clear
p.SetTimeout 300, 1
WScript.Echo "an argument too many " & (Err.Number <> 0)
On Error GoTo 0

' Mode 0 keeps no copies: GetData waits the time-out and says there was no frame.
p.SetTimeout 300
WScript.Echo "play " & c.Play
On Error Resume Next
Err.Clear
r = c.GetData(frame)
WScript.Echo "mode 0 " & Hex(Err.Number) & " " & IsEmpty(frame)
On Error GoTo 0
p.SetTimeout 120000

' Mode 1 set while playing takes effect; the variable receives the frame.
c.SetBufferSamples 1
r = c.GetData(frame)
' An array of bytes (VT_ARRAY | VT_UI1).
WScript.Echo "mode 1 " & r & " " & VarType(frame)
Keep "mode1"
' A script's own array (of VARIANTs) is replaced, not written over.
ReDim frame(15)
c.GetData frame
WScript.Echo "own array " & VarType(frame)
Keep "own"
' Into direct reads while playing: refused.
On Error Resume Next
Err.Clear
c.SetBufferSamples 2
WScript.Echo "mode 2 while playing " & Hex(Err.Number) & " " & c.GetBufferSamples
On Error GoTo 0
WScript.Echo "stop " & c.Stop

' Mode 2: a direct read; the first read after Play may meet the frame the camera drops.
c.SetBufferSamples 2
WScript.Echo "play " & c.Play
frame = Empty
On Error Resume Next
Err.Clear
r = c.GetData(frame)
' A read that fails leaves the variable as it was.
kept = Err.Number = 0 Or IsEmpty(frame)
If Err.Number <> 0 Then
    Err.Clear
    r = c.GetData(frame)
End If
WScript.Echo "mode 2 " & Hex(Err.Number) & " " & VarType(frame) & " " & kept
On Error GoTo 0
Keep "mode2"
WScript.Echo "stop " & c.Stop
' The sink class the library registers takes a frame pointer's variable too.
Set t = CreateObject("MirelVoz.MirelGrabberCB")
t.OnMirelCameraEvent 1, r
WScript.Echo "sink class called"
Set t = Nothing
Set p = Nothing
Set c = Nothing
Set b = Nothing
WScript.Echo "done"
