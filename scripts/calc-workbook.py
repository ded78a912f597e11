#!/usr/bin/python3
"""Opens, saves or closes a workbook in a LibreOffice started without a window, for
orvo-calc-bridge: soffice --headless cannot open a document from its own command line
(it ends with "Unspecified Application Error"), but it opens one asked through UNO.

    calc-workbook.py open  PATH   # opens PATH hidden, macros allowed; makes an empty
                                  # workbook with the sheet Sheet1 when PATH is missing
    calc-workbook.py save  PATH   # saves the open PATH
    calc-workbook.py close PATH   # saves and closes it

--connect names the connection soffice accepts (default: pipe,name=orvo_calc;urp;).
Run it with the system's Python, which has the uno module (python3-uno)."""

import argparse
import pathlib
import sys
import time

import uno
from com.sun.star.beans import PropertyValue

ALWAYS_EXECUTE_NO_WARN = 4  # com.sun.star.document.MacroExecMode
FILTERS = {".ods": "calc8", ".xlsx": "Calc MS Excel 2007 XML", ".xlsm": "Calc MS Excel 2007 VBA XML",
           ".xls": "MS Excel 97"}


def properties(**values):
    result = []
    for name, value in values.items():
        prop = PropertyValue()
        prop.Name, prop.Value = name, value
        result.append(prop)
    return tuple(result)


def desktop(connection, timeout=30.0):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.monotonic() + timeout
    while True:
        try:
            context = resolver.resolve(f"uno:{connection}StarOffice.ComponentContext")
            return context.ServiceManager.createInstanceWithContext(
                "com.sun.star.frame.Desktop", context)
        except Exception as failure:  # not listening yet
            if time.monotonic() > deadline:
                sys.exit(f"calc-workbook: LibreOffice does not answer on {connection}: {failure}")
            time.sleep(0.2)


def find_open(office, url):
    documents = office.Components.createEnumeration()
    while documents.hasMoreElements():
        document = documents.nextElement()
        if getattr(document, "URL", "") == url:
            return document
    return None


def open_book(office, path):
    url = uno.systemPathToFileUrl(str(path))
    if find_open(office, url):
        return
    if not path.exists():
        path.parent.mkdir(parents=True, exist_ok=True)
        document = office.loadComponentFromURL("private:factory/scalc", "_blank", 0,
                                               properties(Hidden=True))
        document.Sheets.getByIndex(0).Name = "Sheet1"
        document.storeAsURL(url, properties(FilterName=FILTERS.get(path.suffix.lower(), "calc8")))
        document.close(True)
    office.loadComponentFromURL(url, "_blank", 0,
                                properties(Hidden=True, MacroExecutionMode=ALWAYS_EXECUTE_NO_WARN))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("action", choices=("open", "save", "close"))
    parser.add_argument("path", type=pathlib.Path)
    parser.add_argument("--connect", default="pipe,name=orvo_calc;urp;")
    args = parser.parse_args()
    path = args.path.expanduser().resolve()
    office = desktop(args.connect)
    if args.action == "open":
        return open_book(office, path)
    document = find_open(office, uno.systemPathToFileUrl(str(path)))
    if document is None:
        sys.exit(f"calc-workbook: {path} is not open")
    document.store()
    if args.action == "close":
        document.close(True)


if __name__ == "__main__":
    main()
