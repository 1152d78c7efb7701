/*
 * Builds a Word document in memory: a zip whose parts are XML strings put together by hand, plus
 * the picture. BuildDocument generates the XML parts, then AddPart passes each through minizip,
 * whose file callbacks write into the caller's byte vector instead of a disk file. Parts refer to
 * one another by fixed names and relationship ids, so a path or id changed in one generator must
 * be changed wherever it is used. The picture and the link to the full-size file are optional, and
 * the relationships and the body test the same fields to decide on them. Text from the report goes
 * through Escape before it enters the XML.
 */
#include "Report.h"

#include <minizip/zip.h>

#include <algorithm>
#include <cstring>

namespace reportsink {

namespace {

// The zip grows in memory: minizip writes, seeks back to patch its local
// headers, and tells.
struct MemoryZip {
    // Borrowed from the caller of BuildDocument; the finished file is left here when the zip is
    // closed.
    std::vector<uint8_t>* bytes;
    // Next byte to read or write. It may lie before the end of bytes while minizip patches a
    // header.
    uint64_t at = 0;
};

// The stream minizip gets back is the opaque pointer itself, so the MemoryZip set in BuildDocument
// reaches the other callbacks as their stream argument.
voidpf ZipOpen(voidpf opaque, const void*, int) { return opaque; }
// A zip made with APPEND_STATUS_CREATE has no earlier content to read, so reporting zero bytes is
// enough.
uLong ZipRead(voidpf, voidpf, void*, uLong) { return 0; }
// Grows the vector only by what passes its end, so a write after a seek back replaces bytes in
// place. With 100 bytes held and at = 90, writing 4 leaves the size at 100, while writing 20 makes
// it 110.
uLong ZipWrite(voidpf, voidpf stream, const void* data, uLong size)
{
    auto* zip = static_cast<MemoryZip*>(stream);
    if (zip->at + size > zip->bytes->size())
        zip->bytes->resize(zip->at + size);
    std::memcpy(zip->bytes->data() + zip->at, data, size);
    zip->at += size;
    return size;
}
ZPOS64_T ZipTell(voidpf, voidpf stream) { return static_cast<MemoryZip*>(stream)->at; }
// Moves the position only; the vector grows at the next write. An origin that is neither current
// nor end counts from the start.
long ZipSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* zip = static_cast<MemoryZip*>(stream);
    uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = zip->at;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = zip->bytes->size();
    zip->at = base + offset;
    return 0;
}
int ZipClose(voidpf, voidpf) { return 0; }
int ZipError(voidpf, voidpf) { return 0; }

// Text as XML character data: markup escaped, characters XML 1.0 cannot
// hold left out.
std::string Escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // This break leaves the switch, not the loop, so the control character is dropped and
            // the text goes on. Tab, line feed and carriage return are the only ones below 0x20
            // that XML 1.0 allows.
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                break;
            // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are no characters.
            if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
                i += 2;
                break;
            }
            out += static_cast<char>(c);
        }
    }
    return out;
}

// One run of text; tabs and line breaks become the document's own.
std::string Run(std::string_view text, bool bold = false)
{
    std::string out = "<w:r>";
    if (bold)
        out += "<w:rPr><w:b/></w:rPr>";
    size_t start = 0;
    // The index runs one past the last character so that the end of the text closes the last piece
    // like a separator would.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\t' && text[i] != '\n')
            continue;
        // Neighbouring separators, or one at either end, leave an empty piece, for which no text
        // element is written. The preserve attribute keeps leading and trailing spaces, which a
        // reader may otherwise trim.
        if (i > start)
            out += "<w:t xml:space=\"preserve\">" + Escape(text.substr(start, i - start)) + "</w:t>";
        if (i < text.size())
            out += text[i] == '\t' ? "<w:tab/>" : "<w:br/>";
        start = i + 1;
    }
    return out + "</w:r>";
}

// Empty text still yields a paragraph, since a table cell must hold at least one.
std::string Paragraph(std::string_view text, bool bold = false)
{
    return text.empty() ? "<w:p/>" : "<w:p>" + Run(text, bold) + "</w:p>";
}

// Takes finished paragraph XML, not plain text, and inserts it unescaped. The width is in
// twentieths of a point, which the type dxa stands for.
std::string Cell(const std::string& paragraphs, int width)
{
    return "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(width) + "\" w:type=\"dxa\"/></w:tcPr>" + paragraphs +
           "</w:tc>";
}

// A relative link's target: bytes outside the plain ones percent-encoded.
std::string LinkTarget(const std::string& name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("-._~;,=+", c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Number 2 with text "5" and unit "mm" gives "2: 5 mm"; without a unit the trailing space is left
// out too.
std::string PointText(const ReportPoint& point)
{
    std::string text = std::to_string(point.number) + ": " + point.text;
    if (!point.unit.empty())
        text += " " + point.unit;
    return text;
}

// A4 with margins of an inch: the width and height text may take, in
// twentieths of a point and in EMU (914400 an inch).
constexpr int kTextTwips = 11906 - 2 * 1440;
// An inch is 1440 twentieths of a point and 914400 EMU, hence 635 EMU for each. The text width is
// 9026 twentieths or 5731510 EMU. The cast comes first so that the product is computed in 64 bits.
constexpr int64_t kTextWidthEmu = int64_t(kTextTwips) * 635;
constexpr int64_t kTextHeightEmu = int64_t(16838 - 2 * 1440) * 635;

const char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Word's main parts need overrides because the default for the xml extension is only the generic
// type. The png default is written whether or not a picture follows.
std::string ContentTypes()
{
    return std::string(kXmlHead) +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Default Extension=\"png\" ContentType=\"image/png\"/>"
           "<Override PartName=\"/word/document.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
           "<Override PartName=\"/word/styles.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
           "<Override PartName=\"/docProps/core.xml\" "
           "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
           "</Types>";
}

// A reader starts from these relationships to find the document part, so the targets must equal
// the part names in BuildDocument.
std::string PackageRelationships()
{
    return std::string(kXmlHead) +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
           "Target=\"word/document.xml\"/>"
           "<Relationship Id=\"rId2\" "
           "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
           "Target=\"docProps/core.xml\"/>"
           "</Relationships>";
}

// Targets inside the package are relative to the word folder, so "media/picture.png" means the
// part word/media/picture.png. Ids rId2 and rId3 are used by Drawing and Body.
std::string DocumentRelationships(const ReportFiles& files)
{
    std::string xml = std::string(kXmlHead) +
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" "
                      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                      "Target=\"styles.xml\"/>";
    if (!files.png.empty()) {
        xml += "<Relationship Id=\"rId2\" "
               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
               "Target=\"media/picture.png\"/>";
    }
    if (!files.pictureName.empty()) {
        // External mode keeps a reader from looking for the linked file inside the zip.
        xml += "<Relationship Id=\"rId3\" "
               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" Target=\"" +
               Escape(LinkTarget(files.pictureName)) + "\" TargetMode=\"External\"/>";
    }
    return xml + "</Relationships>";
}

std::string Core(const std::string& title)
{
    return std::string(kXmlHead) +
           "<cp:coreProperties "
           "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
           "<dc:title>" +
           Escape(title) + "</dc:title></cp:coreProperties>";
}

std::string Styles()
{
    // Holds the attributes and the closing of an element, so each border below only adds its
    // opening name in front. The size counts eighths of a point, making the lines half a point
    // wide.
    const std::string border = "w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"808080\"/>";
    return std::string(kXmlHead) +
           "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
           "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
           "<w:pPr><w:spacing w:after=\"120\"/></w:pPr></w:style>"
           "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/>"
           "<w:basedOn w:val=\"Normal\"/><w:pPr><w:spacing w:after=\"240\"/></w:pPr>"
           "<w:rPr><w:b/><w:sz w:val=\"36\"/></w:rPr></w:style>"
           "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
           "<w:tblPr><w:tblCellMar><w:left w:w=\"108\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>"
           "</w:tblCellMar></w:tblPr></w:style>"
           "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/>"
           "<w:basedOn w:val=\"TableNormal\"/><w:tblPr><w:tblBorders><w:top " +
           border + "<w:left " + border + "<w:bottom " + border + "<w:right " + border + "<w:insideH " + border +
           "<w:insideV " + border + "</w:tblBorders></w:tblPr></w:style></w:styles>";
}

// Returns a fragment whose namespace prefixes are declared on Body's root element, so it is valid
// only inside that document.
std::string Drawing(const ReportFiles& files, const Heads& heads)
{
    // Every picture starts at the full text width whatever its pixel count, so small ones are
    // enlarged. The max avoids a division by zero when no width was set. A picture of 1000 x 500
    // pixels gets 5731510 x 2865755 EMU.
    int64_t cx = kTextWidthEmu;
    int64_t cy = kTextWidthEmu * files.pngHeight / std::max(files.pngWidth, 1);
    // A tall picture is kept to three quarters of the page's height.
    const int64_t highest = kTextHeightEmu * 3 / 4;
    if (cy > highest) {
        // The width must be scaled before cy is overwritten, as it uses the old height. A picture
        // twice as high as wide starts at cy = 11463020, above the limit of 6647497, and ends at
        // 3323748 x 6647497 EMU.
        cx = cx * highest / cy;
        cy = highest;
    }
    // The same size goes into the inline frame and into the picture's own shape; if they differed,
    // the two would disagree about the space taken.
    const std::string extent = "cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"";
    return "<w:p><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
           "<wp:extent " +
           extent + "/><wp:docPr id=\"1\" name=\"" + Escape(heads.picture) + "\" descr=\"" + Escape(files.pictureName) +
           "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
           "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
           "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"picture.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
           "<pic:blipFill><a:blip r:embed=\"rId2\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
           "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext " +
           extent +
           "/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
           "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
}

std::string Body(const Report& report, const Heads& heads, const ReportFiles& files)
{
    std::string xml = std::string(kXmlHead) +
                      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                      "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
                      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                      "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>";
    xml +=
        "<w:p><w:pPr><w:pStyle w:val=\"Title\"/></w:pPr>" + Run(std::string(heads.title) + " " + files.date) + "</w:p>";
    if (!files.png.empty())
        xml += Drawing(files, heads);
    // Must stay the same test as in DocumentRelationships: a hyperlink naming rId3 without that
    // relationship would make the document invalid.
    if (!files.pictureName.empty()) {
        xml += "<w:p><w:hyperlink r:id=\"rId3\"><w:r><w:rPr><w:color w:val=\"0563C1\"/><w:u w:val=\"single\"/>"
               "</w:rPr><w:t xml:space=\"preserve\">" +
               Escape(std::string(heads.fullPicture) + ": " + files.pictureName) + "</w:t></w:r></w:hyperlink></w:p>";
    }
    if (report.hasHeader) {
        xml += Paragraph(report.scale.label + ": " + report.scale.value.text + ", " + report.power.label + ": " +
                         report.power.value.text);
    }
    // The last column takes what rounding leaves, so the three add up to the table's width: 2707 +
    // 2707 + 3612 = 9026.
    const int widths[3] = {kTextTwips * 3 / 10, kTextTwips * 3 / 10, kTextTwips - 2 * (kTextTwips * 3 / 10)};
    xml += "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"" + std::to_string(kTextTwips) +
           "\" w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid>";
    for (int width : widths)
        xml += "<w:gridCol w:w=\"" + std::to_string(width) + "\"/>";
    // The tblHeader mark makes Word repeat this row at the top of each page the table runs on to.
    xml += "</w:tblGrid><w:tr><w:trPr><w:tblHeader/></w:trPr>" + Cell(Paragraph(heads.name, true), widths[0]) +
           Cell(Paragraph(heads.value, true), widths[1]) + Cell(Paragraph(heads.points, true), widths[2]) + "</w:tr>";
    for (const ReportElement& element : report.elements) {
        std::string points;
        for (const ReportPoint& point : element.points)
            points += Paragraph(PointText(point));
        if (points.empty())
            points = "<w:p/>";
        xml += "<w:tr>" + Cell(Paragraph(element.name), widths[0]) + Cell(Paragraph(element.value.text), widths[1]) +
               Cell(points, widths[2]) + "</w:tr>";
    }
    // A table is never the body's last block.
    xml += "</w:tbl><w:p/><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" "
           "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>"
           "</w:sectPr></w:body></w:document>";
    return xml;
}

// Opens, writes and closes one zip entry, stopping at the first step that fails. The write call
// takes a 32-bit length, so size must fit in one; BuildDocument turns away a larger picture
// beforehand.
bool AddPart(zipFile zip, const char* name, const void* data, size_t size, bool compress, std::string* why)
{
    zip_fileinfo info = {};
    // A fixed date, 1 January 1980, the earliest a zip entry can hold. The month stays 0, which is
    // January in this structure, while days count from 1. With no clock involved, the entry dates
    // are the same in every document.
    info.tmz_date.tm_year = 1980;
    info.tmz_date.tm_mday = 1;
    if (zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, compress ? Z_DEFLATED : 0,
                              compress ? Z_DEFAULT_COMPRESSION : 0, size >= 0xFFFFFFFFu) != ZIP_OK ||
        zipWriteInFileInZip(zip, data, static_cast<unsigned>(size)) != ZIP_OK || zipCloseFileInZip(zip) != ZIP_OK) {
        *why = std::string("the document's part ") + name + " could not be zipped";
        return false;
    }
    return true;
}

}  // namespace

bool BuildDocument(const Report& report, const Heads& heads, const ReportFiles& files, std::vector<uint8_t>* docx,
                   std::string* why)
{
    // The zip is written from position 0, so old content has to go first; it also means an early
    // failure hands back an empty vector.
    docx->clear();
    if (files.png.size() >= 0xFFFFFFFFu) {
        *why = "the picture is too large for the document";
        return false;
    }
    // Has to live until zipClose, because minizip keeps the pointer and writes the central
    // directory through it.
    MemoryZip memory{docx};
    zlib_filefunc64_def io = {};
    io.zopen64_file = ZipOpen;
    io.zread_file = ZipRead;
    io.zwrite_file = ZipWrite;
    io.ztell64_file = ZipTell;
    io.zseek64_file = ZipSeek;
    io.zclose_file = ZipClose;
    io.zerror_file = ZipError;
    io.opaque = &memory;
    // The file name is passed on to ZipOpen, which ignores it; no file of that name is created.
    zipFile zip = zipOpen2_64("report.docx", APPEND_STATUS_CREATE, nullptr, &io);
    if (zip == nullptr) {
        *why = "the document's zip could not be started";
        return false;
    }
    const std::string parts[][2] = {
        {"[Content_Types].xml", ContentTypes()},
        {"_rels/.rels", PackageRelationships()},
        {"docProps/core.xml", Core(std::string(heads.title) + " " + files.date)},
        {"word/_rels/document.xml.rels", DocumentRelationships(files)},
        {"word/styles.xml", Styles()},
        {"word/document.xml", Body(report, heads, files)},
    };
    // Once a part fails, the short circuit skips the rest, so why keeps the message about the
    // first failure.
    bool ok = true;
    for (const auto& part : parts)
        ok = ok && AddPart(zip, part[0].c_str(), part[1].data(), part[1].size(), true, why);
    // PNG data is already deflated, so the picture is stored as it is rather than compressed
    // again.
    if (ok && !files.png.empty())
        ok = AddPart(zip, "word/media/picture.png", files.png.data(), files.png.size(), false, why);
    // The close stands first in the condition so that it runs even after a failed part and
    // releases minizip's handle. Testing ok second keeps an earlier message from being
    // overwritten.
    if (zipClose(zip, nullptr) != ZIP_OK && ok) {
        *why = "the document's zip could not be finished";
        ok = false;
    }
    // A half-written zip is never handed back: on failure the caller gets an empty vector along
    // with false.
    if (!ok)
        docx->clear();
    return ok;
}

}  // namespace reportsink
