#!/usr/bin/python3
# A local SMTP server for the tests (Python's aiosmtpd): listens on
# 127.0.0.1:PORT, keeps every message it accepts as DIR/NNN.eml exactly as it
# came over the wire (CR LF lines, dots unstuffed) and refuses every
# recipient whose address begins with "refuse". Writes its pid to DIR/../smtp.pid
# once it listens; ends on SIGTERM.
# Usage: smtp_sink.py PORT DIR
import os
import signal
import sys
import threading

from aiosmtpd.controller import Controller


class Sink:
    def __init__(self, directory):
        self.directory = directory
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith("refuse"):
            return "550 5.1.1 <%s>: Recipient address rejected: no such user" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        path = os.path.join(self.directory, "%03d.eml" % self.count)
        with open(path + ".tmp", "wb") as f:
            f.write(envelope.original_content)
        os.rename(path + ".tmp", path)
        return "250 Message accepted"


def main():
    port, directory = int(sys.argv[1]), sys.argv[2]
    os.makedirs(directory, exist_ok=True)
    controller = Controller(Sink(directory), hostname="127.0.0.1", port=port, decode_data=False)
    controller.start()
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())
    with open(os.path.join(directory, "..", "smtp.pid"), "w") as f:
        f.write("%d\n" % os.getpid())
    while not done.wait(1):
        pass
    controller.stop()


main()
