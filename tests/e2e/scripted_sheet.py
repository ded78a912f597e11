"""The scripted sheet (orvo-scripted-sheet) as Excel in an end-to-end test: started with its
script, and read back from its log of every call it took."""

from harness import BIN, wait_for
from test_program import ProgramCase


def record_of(data):
    """The record in a poke's data: the first cell, before the date and time."""
    return data.split("\\t")[0]


class ScriptedSheetCase(ProgramCase):
    """The scripted sheet plays Excel; its log is every call it took."""

    def setUp(self):
        super().setUp()
        # The workbook it plays: the connection monitor looks for its file before it asks
        # the sheet, and the row position file goes beside it.
        workbook = self.drive.path("C:\\Data\\Book.xlsx")
        workbook.parent.mkdir()
        workbook.touch()

    def start_scripted_sheet(self, *script):
        self.sheet_log = self.drive.root / "sheet.log"
        sheet = self.start([str(BIN / "orvo-scripted-sheet"), "--log", str(self.sheet_log), *script],
                           "scripted-sheet")
        wait_for(lambda: "READY" in sheet.output(), what="the scripted sheet")
        return sheet

    def calls(self):
        """(method, topic, item, data, answer) of every call the sheet took, in order."""
        if not self.sheet_log.exists():
            return []
        # The last line may be half written yet.
        lines = self.sheet_log.read_text(encoding="latin-1").split("\n")[:-1]
        return [tuple(line.split("\t")[1:]) for line in lines]

    def pokes(self):
        """(row, record, answer) of every poke the sheet took, in order."""
        pokes = []
        for method, _topic, item, data, answer in self.calls():
            if method == "Poke":
                row = int(item.split("C")[0][1:])  # R<row>C1:R<row>C3
                pokes.append((row, record_of(data), answer))
        return pokes

    def sheet(self):
        """Row -> record: what the sheet holds after every poke it accepted."""
        rows = {}
        for row, record, answer in self.pokes():
            if answer == "accept":
                rows[row] = record
        return rows
