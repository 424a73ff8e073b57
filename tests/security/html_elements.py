#!/usr/bin/env python3
"""Parses HTML as a browser's tokenizer would and prints, as JSON, every
element it finds: its tag and its attributes (name to value).

  html_elements.py FILE
"""
import json
import sys
from html.parser import HTMLParser


class Elements(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.found = []

    def handle_starttag(self, tag, attrs):
        self.found.append({'tag': tag, 'attrs': {name: value or '' for name, value in attrs}})

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)


def main():
    with open(sys.argv[1], encoding='utf-8') as source:
        parser = Elements()
        parser.feed(source.read())
        parser.close()
    json.dump(parser.found, sys.stdout)


if __name__ == '__main__':
    main()
