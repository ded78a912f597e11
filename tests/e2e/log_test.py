"""End to end: the log of each instance in its configuration folder. A second line started
on the port of the first says why it cannot listen, on standard error and in its log; the
first line's log tells its life, its host and a rejected record, one dated line each."""

import re
import socket
import stat

from harness import BIN, settings_lines, wait_for
from test_program import ProgramCase

TAG = b"{PAQ_PalisadeHost}"
STAMP = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d ")


class LogTest(ProgramCase):
    def log_lines(self, folder):
        path = folder / "orvo-dde-excel.log"
        if not path.exists():
            return []
        return path.read_text(encoding="utf-8").splitlines()

    def test_each_line_logs_its_life_its_host_and_its_port_trouble(self):
        first = self.drive.write_settings(settings_lines(self.port))
        plugin = self.start_plugin()
        second = self.drive.write_settings(settings_lines(self.port), instance="_Line2")
        line2 = self.start([str(BIN / "orvo-dde-excel"), "/#Line2#"], "line2")
        wait_for(lambda: "cannot be opened" in line2.output(), what="the second line's complaint")
        said = line2.output()
        self.assertIn(f"Port {self.port} cannot be opened: ", said)
        self.assertIn("in use", said)
        wait_for(lambda: any("cannot be opened" in line for line in self.log_lines(second)),
                 what="the complaint in the second line's log")

        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as host:
            host.sendall(b"abc\x011234" + TAG)
            wait_for(lambda: any("Rejected a record" in line for line in self.log_lines(first)),
                     what="the rejected record's line")
        wait_for(lambda: any(" gone: " in line for line in self.log_lines(first)),
                 what="the host's leaving")
        self.assertEqual(plugin.stop(), 0)

        lines = self.log_lines(first)
        for line in lines:
            self.assertRegex(line, STAMP)
        text = "\n".join(line[20:] for line in lines)
        self.assertRegex(text, r"^orvo-dde-excel \S+ starts\n")
        for expected in (f"Listening on port {self.port}.",
                         "Host connected from 127.0.0.1.",
                         'Rejected a record (8 bytes, wrong check value): "abc\\x011234"',
                         "Host 127.0.0.1 gone: it closed the connection."):
            self.assertIn(expected, text)
        self.assertRegex(text, r"\norvo-dde-excel \S+ ends$")
        self.assertNotIn("cannot be opened", text)
        for folder in (first, second):
            mode = (folder / "orvo-dde-excel.log").stat().st_mode
            self.assertEqual(stat.S_IMODE(mode), 0o600, folder)
