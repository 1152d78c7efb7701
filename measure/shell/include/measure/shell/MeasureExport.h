#pragma once
// The measurements of the current image as the user takes them away: the
// Unicode text file, and the document and spreadsheet texts that go to the
// report library together with a picture of the image. The texts are built
// from a plain copy of the image's elements, so that the rules can be read
// and checked apart from the view.
#include <windows.h>

#include "measure/settings/ProgramCodes.h"

#include <functional>
#include <string>
#include <vector>

struct ExportPoint {
    float x = 0;
    float y = 0;
    bool hidden = false;
};

struct ExportElement {
    int kind = 0;
    // Elements without a name still take a line in the document text.
    bool named = false;
    std::wstring name;
    std::wstring value;
    // The points are in this unit ("cm", "px"...), the element's own.
    std::wstring pointUnit;
    std::vector<ExportPoint> points;
};

struct ExportSheet {
    // Centimetres a picture pixel, written in scaleUnit.
    double scale = 1.0;
    int scaleUnit = DTUnitCentimetre;
    double magnification = 1.0;
    // An uncalibrated picture's values are pixels, and its scale line says so.
    bool calibrated = true;
    // Element 0 is the calibration ruler; it never appears in an export.
    std::vector<ExportElement> elements;
};

struct ExportLabels {
    std::wstring scale;  // "RulerScale"
    std::wstring power;  // "MultiplyingPower"
};

// An extra value of the report header; only named ones are written.
struct ExportExtra {
    std::wstring name;
    std::wstring value;
};

std::wstring BuildWordText(const ExportSheet& sheet, const ExportLabels& labels);
std::wstring BuildExcelText(const ExportSheet& sheet, const ExportLabels& labels);
// The text file's content after the byte-order mark.
std::wstring BuildReportText(const ExportSheet& sheet, const ExportLabels& labels, const std::wstring& dateTime,
                             const std::vector<ExportExtra>& extras);

// The local date in the user's short format and the time in the user's
// format forced to 24 hours, both without user overrides: "date time".
std::wstring ReportDateTime(const SYSTEMTIME& time);

// Writes text as little-endian UTF-16 behind a byte-order mark, replacing
// any file of that name. False when the file cannot be created or written.
bool WriteReportTextFile(const wchar_t* path, const std::wstring& text);

// The picture that goes with a document or spreadsheet export, in the
// snapshot folder and named after the local time. The path has no fixed
// bound: a folder too long for the file system fails the picture's write.
std::wstring ExportPicturePath(const wchar_t* imageDir, const SYSTEMTIME& time);

// File names as the save dialogs hand them back, with the extension the
// chosen filter (1-based) adds.
//   Text export: ".prj" under the second filter, else ".txt", only when the
//   name has no extension at all.
std::wstring ReportFileName(const std::wstring& name, int filterIndex);
//   Saving a picture: an extension other than ".bmp", ".jpg" or ".png" gets
//   ".jpg" (first filter), ".png" (second) or ".bmp" appended.
std::wstring PictureFileName(const std::wstring& name, int filterIndex);

enum class ReportTarget { Word, Excel };

// What the library says it made of the call, when it says ("reportOutcome").
struct ReportOutcome {
    bool known = false;
    int state = 0;  // REPORTSINK_OUTCOME_...
    unsigned long error = 0;
    std::wstring document;
};

// Loads the report library (a name or a full path), calls the target's
// function with the picture and the text, asks what it made when it can
// tell (into outcome), and frees the library again. False when the library
// or its function is missing; nothing is shown.
bool CallReportsink(const wchar_t* library, ReportTarget target, const std::wstring& picture, const std::wstring& text,
                    ReportOutcome* outcome = nullptr);

// The system's words for a Windows error code, and the code.
std::wstring SystemErrorText(unsigned long error);

// A document or spreadsheet export: the picture is written first, through
// savePicture (the frame renders the image with its measurements); when
// that fails nothing goes to the library. True when the library was called.
bool ExportToReportsink(const wchar_t* library, ReportTarget target, const wchar_t* imageDir, const SYSTEMTIME& time,
                        const std::wstring& text, const std::function<bool(const std::wstring& picture)>& savePicture,
                        ReportOutcome* outcome = nullptr);
