#!/usr/bin/env python3
"""Prints, as JSON, every formula an XLSX workbook holds (the text of each
cell's <f> element, in any sheet): a spreadsheet program would run them.

  workbook_formulas.py FILE
"""
import json
import sys
import zipfile
import xml.etree.ElementTree as ET

MAIN = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'


def main():
    formulas = []
    with zipfile.ZipFile(sys.argv[1]) as book:
        for name in book.namelist():
            if name.startswith('xl/worksheets/') and name.endswith('.xml'):
                for formula in ET.fromstring(book.read(name)).iter(MAIN + 'f'):
                    formulas.append(formula.text or '')
    json.dump(formulas, sys.stdout)


if __name__ == '__main__':
    main()
