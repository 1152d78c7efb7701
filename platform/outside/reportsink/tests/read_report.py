#!/usr/bin/python3
"""Reads a report the library wrote, as the office readers see it, and
prints it one fact a line for the tests to compare:
  read_report.py xlsx FILE   cells "sheet!A1 n 0.125" (n number, s text),
                             links "sheet!A1 link TARGET", pictures
                             "sheet!A3 image WIDTHxHEIGHT"
  read_report.py docx FILE   "title TEXT", paragraphs "p TEXT", table rows
                             "row CELL|CELL|CELL" (a cell's paragraphs joined
                             by "/"), "image WIDTHxHEIGHT px EMUxEMU", links
                             "link TARGET"
Tabs and line feeds inside a text print as \\t and \\n."""
import sys


def text(value):
    return str(value).replace("\t", "\\t").replace("\n", "\\n")


def number(value):
    return "%.10g" % value


def xlsx(path):
    import openpyxl

    book = openpyxl.load_workbook(path)
    for sheet in book.worksheets:
        for row in sheet.iter_rows():
            for cell in row:
                where = "%s!%s" % (sheet.title, cell.coordinate)
                if cell.value is not None:
                    if isinstance(cell.value, (int, float)):
                        print(where, "n", number(cell.value))
                    else:
                        print(where, "s", text(cell.value))
                if cell.hyperlink is not None:
                    print(where, "link", cell.hyperlink.target)
        for image in sheet._images:
            anchor = image.anchor._from
            cell = "%s%d" % (openpyxl.utils.get_column_letter(anchor.col + 1), anchor.row + 1)
            picture = image._data()
            from PIL import Image
            import io

            with Image.open(io.BytesIO(picture)) as opened:
                print("%s!%s image %dx%d %s" % (sheet.title, cell, opened.width, opened.height, opened.format))


def words(element):
    """The text of a paragraph or cell, runs in links included."""
    from docx.oxml.ns import qn

    parts = []
    for node in element.iter(qn("w:t"), qn("w:tab"), qn("w:br")):
        parts.append((node.text or "") if node.tag == qn("w:t") else "\t" if node.tag == qn("w:tab") else "\n")
    return "".join(parts)


def docx_file(path):
    import docx
    import docx.table

    document = docx.Document(path)
    print("title", text(document.core_properties.title))
    body = document.element.body
    for block in body.iterchildren():
        tag = block.tag.split("}")[1]
        if tag == "p":
            if words(block):
                print("p", text(words(block)))
        elif tag == "tbl":
            table = docx.table.Table(block, document)
            for row in table.rows:
                # The row's own cells (row.cells walks the whole table each time).
                cells = [docx.table._Cell(tc, table) for tc in row._tr.tc_lst]
                print("row", "|".join("/".join(text(words(p._p)) for p in cell.paragraphs) for cell in cells))
    for shape in document.inline_shapes:
        blip = shape._inline.graphic.graphicData.pic.blipFill.blip
        image = document.part.related_parts[blip.embed].image
        print("image %dx%d px %dx%d %s" % (image.px_width, image.px_height, shape.width, shape.height,
                                           image.content_type))
    for relation in document.part.rels.values():
        if relation.is_external:
            print("link", relation.target_ref)


if __name__ == "__main__":
    {"xlsx": xlsx, "docx": docx_file}[sys.argv[1]](sys.argv[2])
