#!/usr/bin/env python3
"""Reads an exported file back with nothing but the standard library and
prints what a spreadsheet program would see, as JSON.

  read_export.py workbook FILE  -> sheet names, creator, frozen pane, column
                                   widths, the header cells' style, every cell
  read_export.py csv FILE       -> the rows as Python's csv module parses them,
                                   split on "," and on ";", and whether the
                                   file starts with a BOM
"""
import csv
import io
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {
    'm': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main',
    'r': 'http://schemas.openxmlformats.org/officeDocument/2006/relationships',
    'dc': 'http://purl.org/dc/elements/1.1/',
    'dcterms': 'http://purl.org/dc/terms/',
    'cp': 'http://schemas.openxmlformats.org/package/2006/metadata/core-properties',
}
REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'


def column_index(reference):
    letters = re.match(r'[A-Z]+', reference).group(0)
    index = 0
    for letter in letters:
        index = index * 26 + (ord(letter) - 64)
    return index - 1


def text_of(element):
    # Rich or plain, shared or inline: every <t> under it, with the format's
    # escapes of characters XML cannot carry (_x000D_) read back.
    raw = ''.join(t.text or '' for t in element.iter('{%s}t' % NS['m']))
    return re.sub(r'_x([0-9A-Fa-f]{4})_', lambda m: chr(int(m.group(1), 16)), raw)


def read_workbook(path):
    archive = zipfile.ZipFile(path)
    workbook = ET.fromstring(archive.read('xl/workbook.xml'))
    rels = ET.fromstring(archive.read('xl/_rels/workbook.xml.rels'))
    targets = {rel.get('Id'): rel.get('Target') for rel in rels}
    sheets = workbook.findall('m:sheets/m:sheet', NS)
    names = [sheet.get('name') for sheet in sheets]
    first = 'xl/' + targets[sheets[0].get('{%s}id' % REL)].lstrip('/').replace('xl/', '', 1)

    shared = []
    if 'xl/sharedStrings.xml' in archive.namelist():
        table = ET.fromstring(archive.read('xl/sharedStrings.xml'))
        shared = [text_of(si) for si in table.findall('m:si', NS)]

    styles = ET.fromstring(archive.read('xl/styles.xml'))
    fonts = styles.findall('m:fonts/m:font', NS)
    fills = styles.findall('m:fills/m:fill', NS)
    borders = styles.findall('m:borders/m:border', NS)
    xfs = styles.findall('m:cellXfs/m:xf', NS)

    def style(index):
        xf = xfs[index]
        font = fonts[int(xf.get('fontId', 0))]
        fill = fills[int(xf.get('fillId', 0))].find('m:patternFill', NS)
        border = borders[int(xf.get('borderId', 0))].find('m:bottom', NS)
        alignment = xf.find('m:alignment', NS)
        colour = font.find('m:color', NS)
        fg = fill.find('m:fgColor', NS) if fill is not None else None
        bottom_colour = border.find('m:color', NS) if border is not None else None
        return {
            'bold': font.find('m:b', NS) is not None,
            'font_color': colour.get('rgb') if colour is not None else None,
            'fill_pattern': fill.get('patternType') if fill is not None else None,
            'fill_color': fg.get('rgb') if fg is not None else None,
            'vertical': alignment.get('vertical') if alignment is not None else None,
            'horizontal': alignment.get('horizontal') if alignment is not None else None,
            'bottom_style': border.get('style') if border is not None else None,
            'bottom_color': bottom_colour.get('rgb') if bottom_colour is not None else None,
        }

    sheet = ET.fromstring(archive.read(first))
    pane = sheet.find('m:sheetViews/m:sheetView/m:pane', NS)
    frozen = None
    if pane is not None:
        frozen = {'ySplit': pane.get('ySplit'), 'xSplit': pane.get('xSplit'),
                  'topLeftCell': pane.get('topLeftCell'), 'state': pane.get('state')}
    widths = []
    for col in sheet.findall('m:cols/m:col', NS):
        for index in range(int(col.get('min')), int(col.get('max')) + 1):
            widths.append({'column': index - 1, 'width': float(col.get('width'))})

    rows = []
    header_styles = []
    for row in sheet.findall('m:sheetData/m:row', NS):
        number = int(row.get('r')) - 1
        while len(rows) <= number:
            rows.append([])
        cells = rows[number]
        for cell in row.findall('m:c', NS):
            index = column_index(cell.get('r'))
            while len(cells) <= index:
                cells.append(None)
            kind = cell.get('t')
            value = cell.find('m:v', NS)
            if kind == 's':
                cells[index] = shared[int(value.text)]
            elif kind == 'inlineStr':
                cells[index] = text_of(cell.find('m:is', NS))
            elif kind == 'str':
                cells[index] = value.text or ''
            elif value is not None:
                number_value = float(value.text)
                cells[index] = int(number_value) if number_value.is_integer() else number_value
            if number == 0:
                header_styles.append(style(int(cell.get('s', 0))))
        # A formula anywhere would run when the file is opened.
        if any(cell.find('m:f', NS) is not None for cell in row.findall('m:c', NS)):
            raise SystemExit('a formula cell in row %d' % (number + 1))

    core = ET.fromstring(archive.read('docProps/core.xml'))
    creator = core.find('dc:creator', NS)
    created = core.find('dcterms:created', NS)
    return {
        'sheets': names,
        'creator': creator.text if creator is not None else None,
        'created': created.text if created is not None else None,
        'frozen': frozen,
        'widths': widths,
        'header_styles': header_styles,
        'rows': rows,
    }


def read_csv(path):
    with open(path, 'rb') as raw:
        data = raw.read()
    text = data.decode('utf-8')
    return {
        'bom': data.startswith(b'\xef\xbb\xbf'),
        'crlf': b'\r\n' in data,
        'rows': list(csv.reader(io.StringIO(text, newline=''))),
        # As a spreadsheet whose list separator is ";" reads the same bytes.
        'semicolon_rows': list(csv.reader(io.StringIO(text, newline=''), delimiter=';')),
    }


if __name__ == '__main__':
    kind, path = sys.argv[1], sys.argv[2]
    result = read_workbook(path) if kind == 'workbook' else read_csv(path)
    json.dump(result, sys.stdout, ensure_ascii=False)
