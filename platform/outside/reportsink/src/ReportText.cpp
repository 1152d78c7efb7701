/*
 * Turns the measuring program's UTF-16 text into a Report, and supplies the column heads and
 * output paths that go with it. ParseReport converts the text to UTF-8, splits it into lines,
 * tries the first non-empty one as a header in the layout's form and reads the rest as
 * tab-separated elements. The helpers pass string_views into that one UTF-8 string, and what the
 * Report keeps is copied into strings of its own, so it outlives the text. Text that does not read
 * as a number is kept as text rather than rejected.
 */
#include "Report.h"

#include <charconv>

namespace reportsink {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the number text starts with ("-1.25", "3", "1.5e-05"), 0
// when it starts with none; decimals gets the digits after the point.
size_t NumberLength(std::string_view text, int* decimals)
{
    size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    const size_t first = i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    bool digits = i > first;
    *decimals = 0;
    if (i < text.size() && text[i] == '.') {
        const size_t point = ++i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        *decimals = static_cast<int>(i - point);
        // Digits on either side of the point are enough: ".5" and "3." both count, while "-" or
        // "." alone gives 0.
        digits = digits || i > point;
    }
    if (!digits)
        return 0;
    // The exponent is taken only when a digit follows it, so "2em" has length 1 and leaves "em" as
    // the unit. It does not change decimals: "1.5e-05" has one.
    if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t e = i + 1;
        if (text[e] == '+' || text[e] == '-')
            ++e;
        if (e < text.size() && IsDigit(text[e])) {
            while (e < text.size() && IsDigit(text[e]))
                ++e;
            i = e;
        }
    }
    return i;
}

bool ReadNumber(std::string_view text, double* number)
{
    if (text.empty())
        return false;
    // The whole text must be the number: "1,5" stops at the comma and fails, as does a value out
    // of range. On failure *number keeps its old value.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), *number);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// "7: (1.000, -2.500)" or with its unit, "7: (1.000, -2.500) mm".
bool ParsePoint(std::string_view field, ReportPoint* point)
{
    size_t i = 0;
    while (i < field.size() && IsDigit(field[i]))
        ++i;
    // Nine digits are the most that are sure to fit an int, so the conversion below cannot
    // overflow.
    if (i == 0 || i > 9 || field.substr(i, 3) != ": (")
        return false;
    int number = 0;
    std::from_chars(field.data(), field.data() + i, number);
    const size_t open = i + 3;
    // Searching for comma and space, not a bare comma, lets a coordinate with a decimal comma stay
    // whole: "(1,5, 2,5)" splits into "1,5" and "2,5".
    const size_t comma = field.find(", ", open);
    if (comma == std::string_view::npos)
        return false;
    const size_t close = field.find(')', comma);
    if (close == std::string_view::npos)
        return false;
    const std::string_view x = field.substr(open, comma - open);
    const std::string_view y = field.substr(comma + 2, close - comma - 2);
    std::string_view rest = field.substr(close + 1);
    if (!rest.empty()) {
        // What follows the bracket must be a space and at least one more character, which becomes
        // the unit.
        if (rest.front() != ' ' || rest.size() < 2)
            return false;
        rest.remove_prefix(1);
    }
    // Nothing is stored before this point, so a field that does not match leaves *point unchanged.
    point->number = number;
    point->unit = std::string(rest);
    // Keeps the brackets: for "7: (1.000, -2.500)" open is 4 and close is 17, so 15 characters are
    // taken from index 3.
    point->text = std::string(field.substr(open - 1, close - open + 2));
    // Coordinates that are not numbers still make a valid point; numeric is then false and users
    // fall back on text.
    point->numeric = ReadNumber(x, &point->x) && ReadNumber(y, &point->y);
    return true;
}

std::vector<std::string_view> Split(std::string_view line, char separator)
{
    // Separators side by side give empty fields, and an empty line gives one empty field, never
    // none.
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = line.find(separator, start);
        if (end == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
}

// Each field ends with a tab: the last one goes, and an empty line has none.
std::vector<std::string_view> Fields(std::string_view line)
{
    // Only one tab goes, so an empty last field survives: "A\t\t" gives "A" and "".
    if (!line.empty() && line.back() == '\t')
        line.remove_suffix(1);
    if (line.empty())
        return {};
    return Split(line, '\t');
}

// "name, value, points": the points are the longest tail of fields that
// reads 1, 2, 3...; the field before them is the value; the name is what
// comes before that, tabs and all, for a name may hold tabs.
ReportElement ParseElement(const std::vector<std::string_view>& fields)
{
    ReportElement element;
    const size_t n = fields.size();
    std::vector<ReportPoint> tail;
    size_t pointsFrom = n;
    // Starts at 2 to leave room for a name and a value. The earliest start that reads 1, 2, 3...
    // right to the end wins, which makes the tail the longest.
    for (size_t start = n >= 2 ? 2 : n; start < n; ++start) {
        std::vector<ReportPoint> points;
        size_t i = start;
        for (; i < n; ++i) {
            ReportPoint point;
            if (!ParsePoint(fields[i], &point) || point.number != static_cast<int>(i - start) + 1)
                break;
            points.push_back(std::move(point));
        }
        if (i == n) {
            tail = std::move(points);
            pointsFrom = start;
            break;
        }
    }
    std::string name;
    // For "A", "B", "5 mm", "1: (0, 0)" the points start at 3, the value is field 2 and the name
    // is "A\tB". A line of one field is all name, with no value.
    const size_t valueAt = pointsFrom >= 2 ? pointsFrom - 1 : pointsFrom;
    for (size_t i = 0; i < valueAt && i < n; ++i) {
        if (i > 0)
            name += '\t';
        name += fields[i];
    }
    element.name = std::move(name);
    if (valueAt < n && valueAt >= 1)
        element.value = ParseQuantity(fields[valueAt]);
    element.points = std::move(tail);
    return element;
}

// "Scale: 0.125 mm/px" at its last ": ".
ReportLabel ParseLabel(std::string_view text)
{
    ReportLabel label;
    // The last separator is used, so a label may itself contain ": ". Without one the whole text
    // is the label and the value stays empty.
    const size_t colon = text.rfind(": ");
    if (colon == std::string_view::npos) {
        label.label = std::string(text);
        return label;
    }
    label.label = std::string(text.substr(0, colon));
    label.value = ParseQuantity(text.substr(colon + 2));
    return label;
}

// "Scale: 0.125 mm/px, Magnification: 2.50": the magnification after the
// last ": ", the scale's value up to the first ", " after the first ": ".
bool ParseDocumentHeader(std::string_view line, Report* report)
{
    const size_t last = line.rfind(": ");
    const size_t first = line.find(": ");
    // Two separate ": " are needed, one for each value.
    if (last == std::string_view::npos || first == last)
        return false;
    const size_t comma = line.find(", ", first + 2);
    // The comma must lie between the two labels' separators. The report is filled in only after
    // this, so a line that is no header leaves it unchanged.
    if (comma == std::string_view::npos || comma > last)
        return false;
    report->scale.label = std::string(line.substr(0, first));
    report->scale.value = ParseQuantity(line.substr(first + 2, comma - first - 2));
    report->power.label = std::string(line.substr(comma + 2, last - comma - 2));
    report->power.value = ParseQuantity(line.substr(last + 2));
    return true;
}

bool ParseSpreadsheetHeader(std::string_view line, Report* report)
{
    const std::vector<std::string_view> fields = Fields(line);
    // Asking for ": " in both fields tells the header from an element with just a name and a
    // value.
    if (fields.size() != 2 || fields[0].find(": ") == std::string_view::npos ||
        fields[1].find(": ") == std::string_view::npos)
        return false;
    report->scale = ParseLabel(fields[0]);
    report->power = ParseLabel(fields[1]);
    return true;
}

// A line that carries on the points of the element before it: two tabs,
// then points numbered on from a full line of three.
bool Continues(const std::vector<std::string_view>& fields, const ReportElement* last)
{
    // The count must be a non-zero multiple of three, as only a full line of points can be carried
    // on.
    if (last == nullptr || last->points.empty() || last->points.size() % 3 != 0 || fields.size() < 3 ||
        !fields[0].empty() || !fields[1].empty())
        return false;
    for (size_t i = 2; i < fields.size(); ++i) {
        ReportPoint point;
        // With 3 points so far, field 2 must be number 3 + 2 - 1 = 4. One field out of step and
        // the line is read as an element of its own.
        if (!ParsePoint(fields[i], &point) || point.number != static_cast<int>(last->points.size() + i - 1))
            return false;
    }
    return true;
}

}  // namespace

// The result is well-formed UTF-8 for any input, since unpaired surrogates are replaced.
std::string ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The second half is then
            // skipped.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // half a pair
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // The lead byte's high bits tell the length and each later byte carries six bits:
            // U+00B0, the degree sign, becomes C2 B0.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

Quantity ParseQuantity(std::string_view text)
{
    Quantity quantity;
    text = Trim(text);
    // The trimmed text is stored first, so each early return below still hands back something to
    // show. "12.50 mm" goes on to give 12.5, two decimals and "mm".
    quantity.text = std::string(text);
    int decimals = 0;
    const size_t length = NumberLength(text, &decimals);
    if (length == 0)
        return quantity;
    const std::string_view unit = Trim(text.substr(length));
    // Only ASCII digits count here: "3 mm2" stays text, while a superscript two is accepted as
    // part of the unit.
    for (char c : unit) {
        if (IsDigit(c))
            return quantity;  // "12°30'15\"" is one value, not 12 of something
    }
    if (!ReadNumber(text.substr(0, length), &quantity.number))
        return quantity;
    quantity.numeric = true;
    quantity.decimals = decimals;
    quantity.unit = std::string(unit);
    return quantity;
}

Report ParseReport(std::u16string_view text, Layout layout)
{
    Report report;
    const std::string utf8 = ToUtf8(text);
    // The views point into utf8, which must stay alive and unchanged until parsing ends.
    std::vector<std::string_view> lines = Split(utf8, '\n');
    for (std::string_view& line : lines) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
    }
    size_t i = 0;
    while (i < lines.size() && lines[i].empty())
        ++i;
    if (i < lines.size()) {
        // The header is optional: if the line does not read as one, i stays put and the loop below
        // takes it as an element.
        report.hasHeader = layout == Layout::Document ? ParseDocumentHeader(lines[i], &report)
                                                      : ParseSpreadsheetHeader(lines[i], &report);
        if (report.hasHeader)
            ++i;
    }
    for (; i < lines.size(); ++i) {
        const std::vector<std::string_view> fields = Fields(lines[i]);
        if (fields.empty())
            continue;  // a nameless element, or the text's end
        if (layout == Layout::Spreadsheet) {
            // Looked up afresh for each line, because push_back may move the elements.
            ReportElement* last = report.elements.empty() ? nullptr : &report.elements.back();
            if (Continues(fields, last)) {
                for (size_t f = 2; f < fields.size(); ++f) {
                    ReportPoint point;
                    // The result needs no check, as Continues has already parsed these same
                    // fields.
                    ParsePoint(fields[f], &point);
                    last->points.push_back(std::move(point));
                }
                continue;
            }
        }
        report.elements.push_back(ParseElement(fields));
    }
    return report;
}

// The returned heads are static, so the reference stays valid after the call. Only the three exact
// numbers below select another language; any other value gets English.
const Heads& HeadsFor(unsigned language)
{
    // Heads is filled by position, so all four lists must keep the same order as its fields.
    static const Heads english = {
        "Measurement report",     "Measurements", "Picture", "Name", "Value", "Unit", "Points", "Point unit", "X", "Y",
        "Full-resolution picture"};
    static const Heads simplified = {"测量报告", "测量",     "图片", "名称", "数值",          "单位",
                                     "点",       "点的单位", "X",    "Y",    "原始分辨率图片"};
    static const Heads traditional = {"測量報告", "測量",     "圖片", "名稱", "數值",          "單位",
                                      "點",       "點的單位", "X",    "Y",    "原始解析度圖片"};
    static const Heads japanese = {"測定レポート",    "測定", "画像", "名前", "値", "単位", "点", "点の単位", "X", "Y",
                                   "元の解像度の画像"};
    switch (language) {
    case 2052: return simplified;
    case 1028: return traditional;
    case 1041: return japanese;
    default: return english;
    }
}

std::u16string DocumentPath(std::u16string_view picture, std::u16string_view extension, int attempt)
{
    size_t stem = picture.size();
    for (size_t i = picture.size(); i > 0; --i) {
        const char16_t c = picture[i - 1];
        // Stopping at a separator keeps a dot in a folder name from being taken for the extension:
        // "a.b/pic" keeps its whole name.
        if (c == u'\\' || c == u'/')
            break;
        if (c == u'.') {
            stem = i - 1;
            break;
        }
    }
    std::u16string path(picture.substr(0, stem));
    // The first attempt has no number: "pic.bmp" with ".xlsx" gives "pic.xlsx", then "pic
    // (2).xlsx". The extension must bring its own dot.
    if (attempt > 1) {
        path += u" (";
        for (char c : std::to_string(attempt))
            path += static_cast<char16_t>(c);
        path += u')';
    }
    path += extension;
    return path;
}

}  // namespace reportsink
