"""aiosmtpd handler for the tests: keeps each received message's bytes, as the client sent
them once the dot-stuffing is undone, in NNN.eml of the folder given on the command line, and
the envelope in NNN.env (sender on the first line, one recipient per line after it).

Refuses the sender "refused@sender.test" and every recipient whose name starts with "nobody"
with 550, so that the client's handling of refusals can be seen. A mail to a recipient whose
name starts with "slow" is accepted only after three seconds.
"""

import asyncio
import os
import threading

_lock = threading.Lock()


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    @classmethod
    def from_cli(cls, parser, *args):
        if len(args) != 1:
            parser.error("Sink takes the folder to write to")
        return cls(args[0])

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if address.lower() == "refused@sender.test":
            return "550 sender refused"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith("nobody"):
            return "550 no such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if any(r.lower().startswith("slow") for r in envelope.rcpt_tos):
            await asyncio.sleep(3)
        with _lock:
            self.count += 1
            base = os.path.join(self.folder, "%03d" % self.count)
        with open(base + ".eml.part", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".env", "w") as f:
            f.write("\n".join([envelope.mail_from] + list(envelope.rcpt_tos)) + "\n")
        os.replace(base + ".eml.part", base + ".eml")
        return "250 Message accepted"
