"""Calls to "Excel" on the session bus, made with gdbus as any DDE client would make them."""

import re
import subprocess


def bus_text(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def bus_bytes(text):
    return "@ay [" + ", ".join(f"0x{b:02x}" for b in text.encode("latin-1")) + "]"


def excel(method, *arguments, env=None):
    """None when the call succeeded, else the error's name."""
    result = subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.orvo.dde.Excel", "--object-path",
         "/org/orvo/dde", "--method", f"org.orvo.dde.Server.{method}", "--timeout", "5",
         *arguments], capture_output=True, text=True, timeout=20, env=env)
    if result.returncode == 0:
        return None
    found = re.search(r"org\.orvo\.dde\.Error\.\w+", result.stderr)
    return found.group(0) if found else result.stderr.strip()


def initiate(topic, env=None):
    return excel("Initiate", bus_text(topic), env=env)


def poke(topic, item, data, env=None):
    return excel("Poke", bus_text(topic), bus_text(item), bus_bytes(data), env=env)


def execute(command, topic="System", env=None):
    return excel("Execute", bus_text(topic), bus_bytes(command), env=env)
