#!/usr/bin/env python3
"""The bridge connects to LibreOffice's pipe only when it is a socket of the user's own.
The pipe's name in /tmp is easy to guess: a link planted there, or another user's socket,
is refused with the reason on standard error, nothing connects to it, and the sheet is not
reachable. No LibreOffice is needed: a listening socket of the test's plays the office and
tells whether anything connected. Run under dbus-run-session, as root (a socket is given
to another user)."""

import os
import pathlib
import select
import socket
import sys
import unittest
import uuid

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1] / "e2e"))
sys.path.insert(0, str(HERE))

from excel_calls import execute, initiate  # noqa: E402
from harness import BIN, Drive, Process, wait_for  # noqa: E402

ANOTHER_USER = 65534
NO_CONVERSATION = "org.orvo.dde.Error.NoConversation"
BUSY = "org.orvo.dde.Error.Busy"


def pipe_path(name):
    """Where LibreOffice's runtime puts the pipe of that name for this user."""
    folder = "/tmp" if os.access("/tmp", os.W_OK) else "/var/tmp"
    return pathlib.Path(folder) / f"OSL_PIPE_{os.getuid()}_{name}"


def listening_at(path):
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(str(path))
    server.listen(1)
    return server


def connected_to(server, timeout):
    """True when a connection to `server` came within `timeout`; it is closed again."""
    ready, _, _ = select.select([server], [], [], timeout)
    if not ready:
        return False
    connection, _ = server.accept()
    connection.close()
    return True


@unittest.skipUnless(os.geteuid() == 0, "giving a socket to another user takes root")
class PipeOwner(unittest.TestCase):
    def setUp(self):
        self.drive = Drive()
        self.addCleanup(self.drive.cleanup)
        self.env = self.drive.env()
        self.name = f"orvo-test-{uuid.uuid4().hex}"
        self.pipe = pipe_path(self.name)
        self.addCleanup(self.pipe.unlink, missing_ok=True)

    def start_bridge(self):
        bridge = Process([str(BIN / "orvo-calc-bridge"), "--connect",
                          f"pipe,name={self.name};urp;"], self.env, "calc-bridge")
        self.addCleanup(bridge.stop)
        self.addCleanup(lambda: print(f"--- orvo-calc-bridge ---\n{bridge.output()}",
                                      file=sys.stderr))
        wait_for(lambda: "READY" in bridge.output(), 20, "the bridge on the bus")
        return bridge

    def test_a_link_or_another_users_socket_at_the_pipes_name_is_refused(self):
        own = self.drive.root / "own.sock"
        cases = [
            ("a link to a socket of the user's own", "link", "is a symbolic link"),
            ("a socket of another user", "another's", f"belongs to user {ANOTHER_USER}"),
        ]
        for case, kind, reason in cases:
            with self.subTest(case):
                if kind == "link":
                    server = listening_at(own)
                    self.pipe.symlink_to(own)
                else:
                    server = listening_at(self.pipe)
                    os.chown(self.pipe, ANOTHER_USER, ANOTHER_USER)
                try:
                    bridge = self.start_bridge()
                    wait_for(lambda: reason in bridge.output(), 20, f"the bridge to say: {reason}")
                    self.assertEqual(initiate("System", env=self.env), NO_CONVERSATION)
                    self.assertEqual(initiate("C:\\Data\\[Book.ods]Sheet1", env=self.env),
                                     NO_CONVERSATION)
                    # Not started, so not refused for good: the client keeps the command.
                    self.assertEqual(execute('[RUN("CountRecord")]', env=self.env), BUSY)
                    self.assertFalse(connected_to(server, 0.5), "the bridge connected")
                    said = [line for line in bridge.output().splitlines() if reason in line]
                    self.assertIn(str(self.pipe), said[0])
                    self.assertIn("cannot reach LibreOffice", said[0])
                    self.assertEqual(len(said), 1, "said once while it stays")
                    bridge.stop()
                finally:
                    server.close()
                    self.pipe.unlink(missing_ok=True)
                    own.unlink(missing_ok=True)

    def test_the_users_own_socket_is_connected_to(self):
        server = listening_at(self.pipe)
        try:
            bridge = self.start_bridge()
            self.assertTrue(connected_to(server, 20), "the bridge did not connect")
            server.close()
            # It is no LibreOffice, and ended the connection before the bridge wrote to it:
            # the bridge says so and goes on.
            wait_for(lambda: "cannot reach LibreOffice" in bridge.output(), 20,
                     "the bridge to give up on a socket that speaks no UNO")
            self.assertNotIn("refused", bridge.output())
            self.assertEqual(initiate("System", env=self.env), NO_CONVERSATION)
            self.assertIsNone(bridge.proc.poll(), "the bridge ended")
        finally:
            server.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
