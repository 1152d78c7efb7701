// What JScript can do with the camera server: the builder's values come
// back as results, but the camera itself comes back only through a variable
// passed by reference, which JScript cannot pass; drive the camera from
// VBScript or C++.
//   cscript //nologo frame.js [drive]
var drive = WScript.Arguments.length > 0 ? parseInt(WScript.Arguments(0), 10) : 0;
var b = new ActiveXObject("MirelVoz.MirelBuilder");
WScript.Echo("camera types " + b.GetCameraTypeNum());
var type = b.GetUsb3CameraType(drive);   // 99: no Sablon camera on that drive
WScript.Echo("camera type on drive " + drive + ": " + type);
try {
    var camera;
    b.CreateCamera(type, camera);
    WScript.Echo("accepted");
} catch (e) {
    // e.number is the HRESULT as a signed number.
    WScript.Echo((e.number >>> 0).toString(16) + " " + e.description);
}
WScript.Echo("done");
