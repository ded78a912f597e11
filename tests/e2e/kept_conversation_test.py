"""End to end: the plug-in keeps its conversation with the sheet open and pokes on it. A
workbook closed mid-stream (the sheet answers NoConversation) and opened again loses no
record; under "All" the notation the sheet takes goes first, and a sheet restarted in
another language still gets every record."""

import unittest

from harness import settings_lines, wait_for
from scripted_sheet import ScriptedSheetCase
from test_program import ProgramCase

NO_CONVERSATION = "org.orvo.dde.Error.NoConversation"


class ClosedWorkbookTest(ScriptedSheetCase):
    def test_a_workbook_closed_and_opened_again_mid_stream_loses_nothing(self):
        # Pokes 10 to 14, and the opening after the first, find the workbook closed.
        script = ["--answer", "Initiate#2=closed"]
        for poke in range(10, 15):
            script += ["--answer", f"Poke#{poke}=closed"]
        self.drive.write_settings(settings_lines(self.port))
        self.start_scripted_sheet("--delay", "Poke=2", *script)
        self.start_plugin()
        self.wait_connected()
        records = [f"record {n}" for n in range(1, 41)]
        self.send(*records)

        model = {n: record for n, record in enumerate(records, start=1)}
        wait_for(lambda: self.sheet() == model, 30, "every record in its row")
        pokes = self.pokes()
        closed = [record for _row, record, answer in pokes if answer == NO_CONVERSATION]
        self.assertEqual(len(closed), 5, pokes)
        for record in closed:
            taken = [p for p in pokes if p[1] == record and p[2] == "accept"]
            self.assertEqual(len(taken), 1, f"{record} lands once: {pokes}")
        openings = [call for call in self.calls() if call[0] == "Initiate"]
        self.assertLess(len(openings), len(records) // 4,
                        "the conversation is kept, not opened for each record")


class AllLearnsTest(ProgramCase):
    """The stand-in takes one notation: its language's."""

    def accepted_and_refused(self, standin):
        lines = [line for line in standin.output().splitlines() if line.startswith("POKE ")]
        return ([line for line in lines if line.endswith(" accepted")],
                [line for line in lines if line.endswith(" refused")])

    def send_in_two(self, standin, records):
        """The first record alone, until the sheet took it; then the rest at once."""
        self.send(records[0])
        wait_for(lambda: len(self.accepted_and_refused(standin)[0]) == 1, 20, "the first record")
        self.send(*records[1:])
        wait_for(lambda: len(self.accepted_and_refused(standin)[0]) == len(records), 20,
                 "every record taken")
        accepted, refused = self.accepted_and_refused(standin)
        # POKE <topic> <item> <data> accepted
        self.assertEqual([line.split(" ")[3] for line in accepted], records, "in order, once")
        return [line.split(" ")[2] for line in accepted], refused

    def test_all_pokes_the_notation_taken_first_also_after_a_restart_in_another_language(self):
        self.drive.write_settings(settings_lines(self.port, language=0, date=0, time_=0))
        standin = self.start_standin("--language", "french", "--verbose")
        plugin = self.start_plugin()
        items, refused = self.send_in_two(standin, [f"first-{n}" for n in range(1, 21)])
        self.assertTrue(all(item.startswith("L") for item in items), items)
        # The first record tries English, then the other three at once: two are refused.
        self.assertEqual([line.split(" ")[2:4] for line in refused],
                         [["R1C1:R1C1", "first-1"], ["R1K1:R1K1", "first-1"],
                          ["Z1S1:Z1S1", "first-1"]])

        standin.stop()
        german = self.start_standin("--language", "german", "--verbose")
        items, refused = self.send_in_two(german, [f"second-{n}" for n in range(1, 21)])
        self.assertTrue(all(item.startswith("Z") for item in items), items)
        # French first, refused; then English, Deutch and German at once.
        self.assertEqual([line.split(" ")[2:4] for line in refused],
                         [["L21C1:L21C1", "second-1"], ["R21C1:R21C1", "second-1"],
                          ["R21K1:R21K1", "second-1"]])
        self.assertIsNone(plugin.proc.poll())


if __name__ == "__main__":
    unittest.main()
