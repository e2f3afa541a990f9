#!/usr/bin/python3
# Checks outgoing files with a real parser: Python's email package with the
# strict policy. Each file must parse without a defect, have CR LF line ends
# and lines of at most 998 bytes, ASCII headers whose values parse without a
# defect, and 8-bit bytes only in parts labelled 8bit with a charset that
# decodes them. Prints, tab-separated after the file's path, the decoded
# From, To, Cc and Subject ("header", name, value) and one line per leaf part
# (type, filename, the payload decoded, as hex), then exits 0; on a fault
# prints it and exits 1.
import email
import email.policy
import sys

# Both name= and name*= are written on purpose (RFC 2231 beside the quoted
# form for older readers); the parser notes that as a duplicate. A bare
# local name as a recipient is what the user typed (a user of the host, or an
# alias of the sending software).
ALLOWED = ("duplicate parameter name", "local part with no domain")


def fail(path, why):
    print(f"{path}: {why}")
    sys.exit(1)


def check_raw(path, raw):
    lines = raw.split(b"\r\n")
    for n, line in enumerate(lines, 1):
        if b"\n" in line or b"\r" in line:
            fail(path, f"line {n} has a bare CR or LF")
        if len(line) > 998:
            fail(path, f"line {n} is {len(line)} bytes long")


def check_headers(path, part, where):
    for name, value in part.items():
        for defect in getattr(value, "defects", ()):
            if not any(a in str(defect) for a in ALLOWED):
                fail(path, f"{where} header {name}: {defect}")
    for name, value in part.raw_items():
        if any(ord(c) > 127 for c in name + value):
            fail(path, f"{where} header {name} is not ASCII")


def check_part(path, part, where, out):
    check_headers(path, part, where)
    if part.defects:
        fail(path, f"{where}: {part.defects}")
    if part.get_content_type() == "message/rfc822":
        inner = part.get_payload(0).as_bytes(policy=email.policy.strict.clone(linesep="\r\n"))
        out.append(f"message/rfc822\t\t{inner.hex()}")
        return  # the attached article's own bytes, as they came
    if part.is_multipart():
        for i, sub in enumerate(part.iter_parts()):
            check_part(path, sub, f"{where}.{i + 1}", out)
        return
    body = part.get_payload(decode=True)
    cte = part.get("Content-Transfer-Encoding", "7bit").lower()
    raw = part.get_payload(decode=False)
    if isinstance(raw, str) and any(ord(c) > 127 for c in raw) and cte != "8bit":
        fail(path, f"{where}: 8-bit text labelled {cte}")
    if part.get_content_maintype() == "text":
        charset = part.get_content_charset("us-ascii")
        try:
            body.decode(charset)
        except (UnicodeDecodeError, LookupError) as e:
            fail(path, f"{where}: text is not {charset}: {e}")
    out.append(f"{part.get_content_type()}\t{part.get_filename() or ''}\t{body.hex()}")


def main():
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            raw = f.read()
        check_raw(path, raw)
        try:
            message = email.message_from_bytes(raw, policy=email.policy.strict)
        except Exception as e:
            fail(path, f"does not parse: {e}")
        out = []
        for name in ("From", "To", "Cc", "Subject"):
            if message[name] is not None:
                out.append(f"header\t{name}\t{message[name]}")
        check_part(path, message, "message", out)
        for line in out:
            print(f"{path}\t{line}")


main()
