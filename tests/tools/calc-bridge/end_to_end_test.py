#!/usr/bin/env python3
"""End to end: the real plug-in writes host records through orvo-calc-bridge into a
workbook open in a private headless LibreOffice, on the session bus of the test run (run
it under dbus-run-session). Exits with 77 when LibreOffice cannot start at all."""

import datetime
import pathlib
import subprocess
import sys
import time
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1] / "e2e"))
sys.path.insert(0, str(HERE))

from excel_calls import execute, initiate, poke  # noqa: E402
from harness import (BIN, Drive, Process, free_port, port_listening,  # noqa: E402
                     settings_lines, wait_for)
from office import Office, cell, is_number  # noqa: E402


def uno_function(name):
    import uno
    return uno.Enum("com.sun.star.sheet.GeneralFunction", name)


def uno_url(path):
    import uno
    return uno.systemPathToFileUrl(str(path))


BOOK = "C:\\Data\\Book.ods"
TOPIC = "C:\\Data\\[Book.ods]Sheet1"
SKIPPED = 77

# A macro that runs for 4 s, longer than the plug-in waits for a poke's answer: in its
# workbook (the one with a sheet SlowRuns), B1 counts its starts and A1 its ends, and row n
# of column C notes how many records Sheet1 held when run n ended.
SLOW_BOOK = "C:\\Data\\Slow.ods"

# Counts.A1 counts the records; the application's CountRecord must never run instead.
# Column C notes, run by run, how many cells of Sheet1.A1:A500 held something when the
# macro ran: each run sees its own record in, and the next one not yet.
DOCUMENT_MODULE = """
Sub CountRecord
    Dim counter As Object, filled As Long
    counter = ThisComponent.Sheets.getByName("Counts").getCellByPosition(0, 0)
    filled = ThisComponent.Sheets.getByName("Sheet1").getCellRangeByName("A1:A500") _
        .computeFunction(com.sun.star.sheet.GeneralFunction.COUNT)
    ThisComponent.Sheets.getByName("Counts").getCellByPosition(2, counter.Value).Value = filled
    counter.Value = counter.Value + 1
End Sub
"""
APPLICATION_MODULE = """
Sub CountRecord
    Counts().getCellByPosition(0, 0).Value = Counts().getCellByPosition(0, 0).Value + 100
End Sub

Sub MarkFromApplication
    Counts().getCellByPosition(1, 0).Value = Counts().getCellByPosition(1, 0).Value + 1
End Sub

Sub SlowRecord
    Dim runs As Object, filled As Long
    runs = BookWith("SlowRuns").Sheets.getByName("SlowRuns")
    runs.getCellByPosition(1, 0).Value = runs.getCellByPosition(1, 0).Value + 1
    Wait 4000
    filled = BookWith("SlowRuns").Sheets.getByName("Sheet1").getCellRangeByName("A1:A100") _
        .computeFunction(com.sun.star.sheet.GeneralFunction.COUNT)
    runs.getCellByPosition(2, runs.getCellByPosition(0, 0).Value).Value = filled
    runs.getCellByPosition(0, 0).Value = runs.getCellByPosition(0, 0).Value + 1
End Sub

Function BookWith(sheet As String) As Object
    Dim components As Object, document As Object
    components = StarDesktop.Components.createEnumeration()
    Do While components.hasMoreElements()
        document = components.nextElement()
        If HasUnoInterfaces(document, "com.sun.star.sheet.XSpreadsheetDocument") Then
            If document.Sheets.hasByName(sheet) Then
                BookWith = document
                Exit Function
            End If
        End If
    Loop
End Function

Function Counts() As Object
    Dim components As Object, document As Object
    components = StarDesktop.Components.createEnumeration()
    Do While components.hasMoreElements()
        document = components.nextElement()
        If HasUnoInterfaces(document, "com.sun.star.sheet.XSpreadsheetDocument") Then
            If document.Sheets.hasByName("Counts") Then
                Counts = document.Sheets.getByName("Counts")
                Exit Function
            End If
        End If
    Loop
End Function
"""


class CalcBridgeEndToEnd(unittest.TestCase):
    office_missing = None

    @classmethod
    def setUpClass(cls):
        cls.drive = Drive()
        cls.addClassCleanup(cls.drive.cleanup)
        cls.env = cls.drive.env()
        cls.env["LC_ALL"] = "C"  # the plug-in's date is MM/DD/YY
        cls.office = Office(cls.drive.root / "office")
        cls.addClassCleanup(cls.office.stop)
        if not cls.office.start():
            CalcBridgeEndToEnd.office_missing = cls.office.log()
            raise unittest.SkipTest("LibreOffice cannot start")
        cls.book_path = cls.drive.path(BOOK)
        cls.book = cls.office.create_book(cls.book_path, ["Sheet1", "Counts", "Spare"],
                                          DOCUMENT_MODULE)
        cls.office.set_application_module("OrvoBridgeTest", APPLICATION_MODULE)

        cls.bridge = Process([str(BIN / "orvo-calc-bridge"), "--connect",
                              cls.office.connection], cls.env, "calc-bridge")
        cls.addClassCleanup(cls.show_log_on_failure, cls.bridge, "orvo-calc-bridge")
        cls.addClassCleanup(cls.bridge.stop)
        wait_for(lambda: "connected to LibreOffice" in cls.bridge.output(), 20,
                 "the bridge to reach LibreOffice")

        cls.tcp_port = free_port()
        cls.drive.write_settings(settings_lines(cls.tcp_port, folder="C:\\Data\\",
                                                book="Book.ods", macro="CountRecord"))
        cls.plugin = Process([str(BIN / "orvo-dde-excel")], cls.env, "plugin")
        cls.addClassCleanup(cls.show_log_on_failure, cls.plugin, "orvo-dde-excel")
        cls.addClassCleanup(cls.plugin.stop)
        wait_for(lambda: port_listening(cls.tcp_port), 20, "the plug-in to listen")

    @classmethod
    def show_log_on_failure(cls, process, name):
        print(f"--- {name} ---\n{process.output()}", file=sys.stderr)

    # Helpers

    def send_records(self, records):
        """Sends records as the host does, and returns the rows where they landed, after
        their macro runs have been counted."""
        counted = self.counter()
        subprocess.run([str(BIN / "orvo-host-sim"), "--port", str(self.tcp_port)],
                       input="".join(r + "\n" for r in records).encode("latin-1"),
                       env=self.env, timeout=30, check=True)
        rows = wait_for(lambda: self.rows_of(records), 20, f"records {records} in the workbook")
        wait_for(lambda: self.counter() >= counted + len(records), 20, "the macro runs")
        self.assertEqual(self.counter(), counted + len(records), "one macro run per record")
        seen = [int(cell(self.book, "Counts", 3, int(counted) + n).Value) for n in range(1, len(records) + 1)]
        filled = int(self.book.Sheets.getByName("Sheet1").getCellRangeByName("A1:A500").computeFunction(
            uno_function("COUNT")))
        self.assertEqual(seen, list(range(filled - len(records) + 1, filled + 1)),
                         "each macro run sees its own record in, and the next one not yet")
        return rows

    def rows_of(self, records):
        """The rows whose column A holds the records, or None while one is missing."""
        column = self.book.Sheets.getByName("Sheet1").getCellRangeByName("A1:A1000").DataArray
        texts = [self.shown(row[0]) for row in column]
        rows = [texts.index(r) + 1 if r in texts else None for r in records]
        return None if None in rows else rows

    @staticmethod
    def shown(value):
        return str(int(value)) if isinstance(value, float) and value.is_integer() else str(value)

    def counter(self, column=1):
        return cell(self.book, "Counts", column, 1).Value

    def assert_record_row(self, row, record, number):
        a, b, c = (cell(self.book, "Sheet1", column, row) for column in (1, 2, 3))
        self.assertEqual(is_number(a), number is not None, f"row {row}: {a.String}")
        if number is None:
            self.assertEqual(a.String, record)
        else:
            self.assertEqual(a.Value, number)
        # The date and the time are values, as Excel's paste makes them, shown as written.
        self.assertTrue(is_number(b), f"row {row}: the date {b.String} is text")
        self.assertTrue(is_number(c), f"row {row}: the time {c.String} is text")
        day = datetime.date(1899, 12, 30) + datetime.timedelta(days=b.Value)
        self.assertLessEqual(abs((day - datetime.date.today()).days), 1, b.String)
        self.assertEqual(b.String, day.strftime("%m/%d/%y"))
        self.assertTrue(0 <= c.Value < 1, c.Value)
        seconds = round(c.Value * 86400)
        self.assertEqual(c.String, f"{seconds // 3600:02}:{seconds // 60 % 60:02}:{seconds % 60:02}")

    # Tests

    def test_records_land_in_successive_rows_with_date_time_and_one_macro_run(self):
        rows = self.send_records(["1001", "12.5", "lot A-17"])
        self.assertEqual(rows, list(range(rows[0], rows[0] + 3)))
        self.assert_record_row(rows[0], "1001", 1001)
        self.assert_record_row(rows[1], "12.5", 12.5)
        self.assert_record_row(rows[2], "lot A-17", None)

    def test_macros_of_the_workbook_come_before_the_application_ones(self):
        self.assertIsNone(initiate(TOPIC))  # the workbook whose macros come first
        counted, marked = self.counter(1), self.counter(2)
        self.assertIsNone(execute('[RUN("CountRecord")]'))
        self.assertEqual(self.counter(1), counted + 1)
        self.assertIsNone(execute('[run("markfromapplication")]'))
        self.assertEqual(self.counter(2), marked + 1)
        for refused in ('[RUN("NoSuchMacro")]', '[RUN("CountRecord?location=application")]',
                        "[SAVE()]"):
            self.assertEqual(execute(refused), "org.orvo.dde.Error.NotProcessed", refused)
        self.assertEqual(execute('[RUN("CountRecord")]', topic=TOPIC),
                         "org.orvo.dde.Error.NotProcessed")
        self.assertEqual(self.counter(1), counted + 1)

    def test_topics_and_items_are_checked_against_the_open_workbooks(self):
        for topic in (TOPIC, "c:\\data\\[BOOK.ODS]sheet1", "[Book.ods]Counts", "System"):
            self.assertIsNone(initiate(topic), topic)
        for topic in ("C:\\Elsewhere\\[Book.ods]Sheet1", "[Other.ods]Sheet1", "[Book.ods]Sheet9",
                      "Book.ods"):
            self.assertEqual(initiate(topic), "org.orvo.dde.Error.NoConversation", topic)
        self.assertIsNone(poke(TOPIC, "R500C2:R500C4", "7\tseven\t"))
        self.assertEqual(cell(self.book, "Sheet1", 2, 500).Value, 7)
        self.assertEqual(cell(self.book, "Sheet1", 3, 500).String, "seven")
        self.assertEqual(poke(TOPIC, "L501C1:L501C1", "french item"),
                         "org.orvo.dde.Error.NotProcessed")
        self.assertEqual(poke("[Other.ods]Sheet1", "R501C1", "x"),
                         "org.orvo.dde.Error.NoConversation")

    def test_a_renamed_sheet_answers_to_its_new_name_only(self):
        self.assertIsNone(initiate("[Book.ods]Spare"))
        self.book.Sheets.getByName("Spare").Name = "Spare2"
        try:
            self.assertEqual(initiate("[Book.ods]Spare"), "org.orvo.dde.Error.NoConversation")
            self.assertIsNone(initiate("[Book.ods]Spare2"))
        finally:
            self.book.Sheets.getByName("Spare2").Name = "Spare"

    def test_a_closed_workbook_has_no_conversation_until_it_is_opened_again(self):
        self.book.store()
        self.book.close(True)
        try:
            self.assertEqual(initiate(TOPIC), "org.orvo.dde.Error.NoConversation")
            # Not a refusal: the data goes once the workbook is open again.
            self.assertEqual(poke(TOPIC, "R600C1", "closed"), "org.orvo.dde.Error.NoConversation")
        finally:
            type(self).book = self.office.open_book(self.book_path)
        wait_for(lambda: initiate(TOPIC) is None, 20, "the reopened workbook")
        self.assertIsNone(poke(TOPIC, "R600C1:R600C2", "reopened\t12"))
        self.assertEqual(cell(self.book, "Sheet1", 1, 600).String, "reopened")
        self.assertEqual(cell(self.book, "Sheet1", 2, 600).Value, 12)
        self.send_records(["after reopening"])

    def test_a_workbook_is_the_file_its_path_names(self):
        # Twin.ods is saved and closed; TWIN.ods, another file with a name like it, is open.
        self.office.create_book(self.drive.path("C:\\Data\\Twin.ods"), ["Sheet1"], "").close(True)
        twin = self.office.create_book(self.drive.path("C:\\Data\\TWIN.ods"), ["Sheet1"], "")
        try:
            self.assertEqual(initiate("C:\\Data\\[Twin.ods]Sheet1"),
                             "org.orvo.dde.Error.NoConversation")
            self.assertEqual(poke("C:\\Data\\[Twin.ods]Sheet1", "R1C1", "not here"),
                             "org.orvo.dde.Error.NoConversation")
            self.assertEqual(cell(twin, "Sheet1", 1, 1).String, "")
            self.assertIsNone(initiate("C:\\Data\\[TWIN.ods]Sheet1"))
            # Saved under another name, it is that file only.
            twin.storeAsURL(uno_url(self.drive.path("C:\\Data\\Moved.ods")), ())
            self.assertEqual(initiate("C:\\Data\\[TWIN.ods]Sheet1"),
                             "org.orvo.dde.Error.NoConversation")
            self.assertIsNone(initiate("C:\\Data\\[Moved.ods]Sheet1"))
            self.assertIsNone(poke("C:\\Data\\[Moved.ods]Sheet1", "R1C1", "moved"))
            self.assertEqual(cell(twin, "Sheet1", 1, 1).String, "moved")
        finally:
            twin.close(True)

    def test_a_macro_that_runs_for_seconds_runs_once_per_record(self):
        book = self.office.create_book(self.drive.path(SLOW_BOOK), ["Sheet1", "SlowRuns"], "")
        self.addCleanup(book.close, True)
        port = free_port()
        self.drive.write_settings(settings_lines(port, folder="C:\\Data\\", book="Slow.ods",
                                                 macro="SlowRecord"), instance="_Slow")
        plugin = Process([str(BIN / "orvo-dde-excel"), "/#Slow#"], self.env, "plugin-slow")
        self.addCleanup(self.show_log_on_failure, plugin, "orvo-dde-excel /#Slow#")
        self.addCleanup(plugin.stop)
        wait_for(lambda: port_listening(port), 20, "the plug-in to listen")

        records = ["3001", "3002", "3003"]
        subprocess.run([str(BIN / "orvo-host-sim"), "--port", str(port)],
                       input="".join(r + "\n" for r in records).encode("latin-1"),
                       env=self.env, timeout=30, check=True)
        runs = book.Sheets.getByName("SlowRuns")
        wait_for(lambda: runs.getCellByPosition(0, 0).Value >= len(records), 60,
                 "three runs of the macro")
        # A macro sent again would have started by now.
        time.sleep(6)
        self.assertEqual(runs.getCellByPosition(1, 0).Value, len(records), "macro starts")
        self.assertEqual(runs.getCellByPosition(0, 0).Value, len(records), "macro ends")
        column = book.Sheets.getByName("Sheet1").getCellRangeByName("A1:A5").DataArray
        self.assertEqual([self.shown(row[0]) for row in column], records + ["", ""])
        seen = [int(runs.getCellByPosition(2, n).Value) for n in range(len(records))]
        self.assertEqual(seen, [1, 2, 3], "each run after its own record, before the next")

    def test_a_restarted_libreoffice_is_found_again(self):
        self.book.store()
        self.office.kill()
        wait_for(lambda: not self.office.listening(), 20, "LibreOffice to end")
        # A command that LibreOffice never started is not refused for good; the sheet is away.
        self.assertEqual(execute('[RUN("CountRecord")]'), "org.orvo.dde.Error.Busy")
        self.assertEqual(initiate("System"), "org.orvo.dde.Error.NoConversation")
        self.assertEqual(initiate(TOPIC), "org.orvo.dde.Error.NoConversation")
        wait_for(lambda: "cannot reach LibreOffice" in self.bridge.output(), 10,
                 "the bridge to tell that LibreOffice is gone")
        self.assertTrue(self.office.start(), self.office.log())
        type(self).book = self.office.open_book(self.book_path)
        wait_for(lambda: initiate(TOPIC) is None, 20, "the restarted LibreOffice")
        self.send_records(["after restarting"])


def main():
    result = unittest.main(exit=False, verbosity=2).result
    if CalcBridgeEndToEnd.office_missing is not None:
        print("SKIPPED: LibreOffice cannot start here:\n" + CalcBridgeEndToEnd.office_missing)
        sys.exit(SKIPPED)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
