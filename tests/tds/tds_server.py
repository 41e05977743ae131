#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later

"""A small TDS 7.x server for the tests of the area import: loopback only, Python standard library only.

It answers what FreeTDS (ODBC, tsql, bsqldb) sends: PRELOGIN, LOGIN7 with the password checked,
SQL batches and sp_executesql RPCs. The one statement it really runs is the area statement, against the
`allusers` table of an SQLite file; every column comes back as NVARCHAR(4000), NULLs included, unless --column gives
it another type: NVARCHAR(MAX) or VARCHAR(MAX) (sent as PLP chunks of unknown total length, as SQL Server may
stream them), or VARCHAR(8000); VARCHAR text is in the collation's code page. A BLOB in the table goes out as its
bytes, unconverted: a value the client can't convert. LIKE behaves as SQL
Server's does on Unicode text: case-insensitive, %, _, [...] and [^...], trailing blanks significant.

Without --tls-cert it offers no encryption (ENCRYPT_NOT_SUP). With a certificate and key it insists on TLS, as a
server with "force encryption" does: the TLS handshake travels inside PRELOGIN packets (type 0x12), and everything
after it is TLS records straight on the socket. TLS 1.2 at most, which is what FreeTDS can finish in PRELOGIN.

Switches make it misbehave on purpose: drop the connection or stall after N rows, never answer at all.
It prints "PORT <n>" on its first line and ends by itself after --idle seconds without a connection doing anything.
"""
import argparse
import re
import select
import socket
import sqlite3
import ssl
import struct
import sys
import threading
import time

PRELOGIN, LOGIN7, SQL_BATCH, RPC, REPLY, ATTENTION = 0x12, 0x10, 0x01, 0x03, 0x04, 0x06
ENCRYPT_NOT_SUP, ENCRYPT_REQ = 0x02, 0x03
# Chinese_PRC_CI_AS: LCID 0x0804, ignore case, kana and width; FreeTDS maps it to code page 936.
COLLATION = bytes([0x04, 0x08, 0xD0, 0x00, 0x00])
SERVER_CODEPAGE = "gbk"
AREA_STATEMENT = re.compile(
    r"^select \* from allusers where gongb like (?P<pattern>@p1|n?'(?:[^']|'')*') and wz2<>'' order by box,getid$",
    re.IGNORECASE | re.DOTALL)
# The administrator's check: the table's fields, no row.
FIELDS_STATEMENT = re.compile(r"^select top 0 \* from allusers$", re.IGNORECASE)


class Activity:
    def __init__(self):
        self.last = time.monotonic()
        self.lock = threading.Lock()

    def touch(self):
        with self.lock:
            self.last = time.monotonic()

    def idle_for(self):
        with self.lock:
            return time.monotonic() - self.last


def like_to_regex(pattern):
    """SQL Server LIKE on Unicode text: %, _, [abc], [a-c], [^abc]; the rest literal, compared without case."""
    out, i = [], 0
    while i < len(pattern):
        c = pattern[i]
        if c == "%":
            out.append(".*")
        elif c == "_":
            out.append(".")
        elif c == "[":
            end = pattern.find("]", i + 2 if pattern[i + 1:i + 2] in ("]", "^") else i + 1)
            if end < 0:
                return None  # SQL Server matches nothing for an unclosed bracket
            body = pattern[i + 1:end]
            negate = body.startswith("^")
            if negate:
                body = body[1:]
            parts = []
            j = 0
            while j < len(body):
                if j + 2 < len(body) and body[j + 1] == "-":
                    parts.append(re.escape(body[j]) + "-" + re.escape(body[j + 2]))
                    j += 3
                else:
                    parts.append(re.escape(body[j]))
                    j += 1
            out.append("[" + ("^" if negate else "") + "".join(parts) + "]")
            i = end
        else:
            out.append(re.escape(c))
        i += 1
    return re.compile("^" + "".join(out) + "$", re.IGNORECASE | re.DOTALL)


def b_varchar(text):
    data = text.encode("utf-16-le")
    return bytes([len(data) // 2]) + data


def us_varchar(text):
    data = text.encode("utf-16-le")
    return struct.pack("<H", len(data) // 2) + data


def done(token, status, rowcount=0, curcmd=0xC1):
    return struct.pack("<BHHQ", token, status, curcmd, rowcount)


def message(token, number, text, state=1, severity=14, line=1):
    body = (struct.pack("<iBB", number, state, severity) + us_varchar(text) + b_varchar("AREASRV") + b_varchar("") +
            struct.pack("<i", line))
    return bytes([token]) + struct.pack("<H", len(body)) + body


def env_change(kind, new, old=""):
    body = bytes([kind]) + b_varchar(new) + b_varchar(old)
    return b"\xE3" + struct.pack("<H", len(body)) + body


# The column types --column can give, with their TDS type, their size on the wire and the encoding of their text.
COLUMN_TYPES = {"nvarchar": (0xE7, 8000, "utf-16-le"), "nvarchar(max)": (0xE7, 0xFFFF, "utf-16-le"),
                "varchar(8000)": (0xA7, 8000, SERVER_CODEPAGE), "varchar(max)": (0xA7, 0xFFFF, SERVER_CODEPAGE)}
PLP_NULL, PLP_UNKNOWN_LENGTH = 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFE
PLP_CHUNK = 3000  # bytes; SQL Server's chunks don't follow characters either, so one may end inside a character


def column_value(kind, value):
    """One value of a row in the column's wire format; bytes go out as they are."""
    tds_type, size, encoding = COLUMN_TYPES[kind]
    if size == 0xFFFF:
        if value is None:
            return struct.pack("<Q", PLP_NULL)
        data = value if isinstance(value, bytes) else value.encode(encoding)
        chunks = b"".join(struct.pack("<I", len(data[i:i + PLP_CHUNK])) + data[i:i + PLP_CHUNK]
                          for i in range(0, len(data), PLP_CHUNK))
        return struct.pack("<Q", PLP_UNKNOWN_LENGTH) + chunks + struct.pack("<I", 0)
    if value is None:
        return b"\xFF\xFF"
    data = (value if isinstance(value, bytes) else value.encode(encoding))[:size]
    return struct.pack("<H", len(data)) + data


class Table:
    """The server's allusers, read once; rows pre-encoded so that the server is never the slow side."""

    def __init__(self, path, types=None):
        con = sqlite3.connect(path)
        self.columns = [r[1] for r in con.execute("pragma table_info(allusers)")]
        index = {name.lower(): i for i, name in enumerate(self.columns)}
        kinds = [(types or {}).get(name.lower(), "nvarchar") for name in self.columns]
        self.rows = []
        for values in con.execute("select * from allusers"):
            texts = [v.decode("utf-8", "replace") if isinstance(v, bytes) else None if v is None else str(v)
                     for v in values]
            encoded = bytearray(b"\xD1")
            for kind, value in zip(kinds, values):
                encoded += column_value(kind, value if value is None or isinstance(value, bytes) else str(value))
            self.rows.append((texts, bytes(encoded)))
        con.close()
        self.gongb, self.wz2 = index["gongb"], index["wz2"]
        self.box, self.getid = index["box"], index["getid"]
        meta = bytearray(b"\x81" + struct.pack("<H", len(self.columns)))
        for name, kind in zip(self.columns, kinds):
            tds_type, size, _ = COLUMN_TYPES[kind]
            meta += struct.pack("<IH", 0, 0x0009)  # user type; nullable, updateable unknown
            meta += bytes([tds_type]) + struct.pack("<H", size) + COLLATION + b_varchar(name)
        self.metadata = bytes(meta)

    def area(self, pattern):
        regex = like_to_regex(pattern)
        if regex is None:
            return []
        # NULLs sort first, text without case, as the server's collation does.
        def key(r):
            texts = r[0]
            return tuple((texts[i] is not None, (texts[i] or "").lower()) for i in (self.box, self.getid))
        chosen = [r for r in self.rows
                  if r[0][self.gongb] is not None and regex.match(r[0][self.gongb])
                  and r[0][self.wz2] is not None and r[0][self.wz2].rstrip(" ") != ""]
        chosen.sort(key=key)
        return chosen


class Connection:
    def __init__(self, sock, options, table, activity):
        self.sock, self.options, self.table, self.activity = sock, options, table, activity
        self.packet_size = 4096
        self.tds72 = True
        self.buffer = bytearray()
        self.tls = None  # the TLS object once the handshake is done; then every byte goes through it
        self.tls_in, self.tls_out = ssl.MemoryBIO(), ssl.MemoryBIO()

    # --- transport
    def recv(self, n):
        if self.tls is None:
            return self.sock.recv(n)
        while True:
            try:
                return self.tls.read(n)
            except ssl.SSLWantReadError:
                data = self.sock.recv(16384)
                if not data:
                    return b""
                self.tls_in.write(data)
            except ssl.SSLZeroReturnError:
                return b""

    def sendall(self, data):
        if self.tls is None:
            self.sock.sendall(data)
        else:
            self.tls.write(data)
            self.sock.sendall(self.tls_out.read())

    def read_exact(self, n):
        data = bytearray()
        while len(data) < n:
            chunk = self.recv(n - len(data))
            if not chunk:
                raise ConnectionError("closed")
            data += chunk
            self.activity.touch()
        return bytes(data)

    def read_message(self):
        payload, kind = bytearray(), None
        while True:
            header = self.read_exact(8)
            kind, status, length = header[0], header[1], struct.unpack(">H", header[2:4])[0]
            payload += self.read_exact(length - 8)
            if status & 0x01:
                return kind, bytes(payload)

    def send(self, data, last=True):
        """Queues data; full packets go out at once, the rest with the last piece (or a flush)."""
        self.buffer += data
        room = self.packet_size - 8
        while len(self.buffer) > room:
            self.packet(bytes(self.buffer[:room]), final=False)
            del self.buffer[:room]
        if last:
            self.packet(bytes(self.buffer), final=True)
            self.buffer.clear()

    def packet(self, chunk, final):
        self.sendall(struct.pack(">BBHHBB", REPLY, 0x01 if final else 0x00, len(chunk) + 8, 0, 1, 0) + chunk)
        self.activity.touch()

    def flush_partial(self):
        if self.buffer:
            self.packet(bytes(self.buffer), final=False)
            self.buffer.clear()

    def log(self, text):
        if self.options.log:
            with open(self.options.log, "a", encoding="utf-8") as f:
                f.write(text + "\n")

    # --- protocol
    def run(self):
        kind, payload = self.read_message()
        if kind != PRELOGIN:
            return
        asked = self.prelogin_option(payload, 1)
        self.log(f"PRELOGIN encryption={asked[0] if asked else None}")
        self.prelogin_reply()
        if self.options.tls_cert:
            self.handshake()
        kind, payload = self.read_message()
        if kind != LOGIN7 or not self.login(payload):
            return
        while True:
            kind, payload = self.read_message()
            if kind == SQL_BATCH:
                self.batch(payload)
            elif kind == RPC:
                self.rpc(payload)
            elif kind == ATTENTION:
                self.send(done(0xFD, 0x0020))
            else:
                self.send(done(0xFD, 0x0000))

    @staticmethod
    def prelogin_option(payload, wanted):
        pos = 0
        while pos + 5 <= len(payload) and payload[pos] != 0xFF:
            token, offset, length = struct.unpack(">BHH", payload[pos:pos + 5])
            if token == wanted:
                return payload[offset:offset + length]
            pos += 5
        return None

    def handshake(self):
        """The TLS handshake, its records wrapped in PRELOGIN packets both ways; then TLS on the bare socket."""
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.maximum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(self.options.tls_cert, self.options.tls_key)
        tls = context.wrap_bio(self.tls_in, self.tls_out, server_side=True)
        for _ in range(16):  # a TLS 1.2 handshake takes two flights from the client
            kind, payload = self.read_message()
            if kind != PRELOGIN:
                raise ConnectionError("no TLS handshake")
            self.tls_in.write(payload)
            try:
                tls.do_handshake()
                finished = True
            except ssl.SSLWantReadError:
                finished = False
            except ssl.SSLError as error:
                self.log(f"TLS refused: {error.reason}")
                raise ConnectionError("TLS handshake failed") from error
            out = self.tls_out.read()
            room = self.packet_size - 8
            for start in range(0, len(out), room):
                chunk = out[start:start + room]
                last = start + room >= len(out)
                self.sock.sendall(struct.pack(">BBHHBB", PRELOGIN, 0x01 if last else 0x00, len(chunk) + 8, 0, 0, 0) +
                                  chunk)
            if finished:
                self.tls = tls
                self.log(f"TLS {tls.version()}")
                return
        raise ConnectionError("TLS handshake did not end")

    def prelogin_reply(self):
        encryption = ENCRYPT_REQ if self.options.tls_cert else ENCRYPT_NOT_SUP
        options = [(0, bytes([0x10, 0, 0, 0, 0, 0])), (1, bytes([encryption])), (2, b"\x00"), (3, b""), (4, b"\x00")]
        offset = len(options) * 5 + 1
        head, body = bytearray(), bytearray()
        for token, data in options:
            head += struct.pack(">BHH", token, offset + len(body), len(data))
            body += data
        self.send(bytes(head) + b"\xFF" + bytes(body))

    def login(self, payload):
        version = struct.unpack("<I", payload[4:8])[0]
        self.tds72 = version >= 0x72000000 or version in (0x00000072,)
        requested = struct.unpack("<I", payload[8:12])[0]
        if 512 <= requested <= 32767:
            self.packet_size = requested

        def field(index):
            off, length = struct.unpack("<HH", payload[36 + 4 * index:40 + 4 * index])
            return payload[off:off + 2 * length]

        user = field(1).decode("utf-16-le")
        scrambled = field(2)
        password = bytes((((b ^ 0xA5) << 4) & 0xF0) | ((b ^ 0xA5) >> 4) for b in scrambled).decode("utf-16-le")
        database = field(8).decode("utf-16-le") or "Tollamy"
        self.log(f"LOGIN user={user} database={database} tds=0x{version:08x} packet={requested}")
        if self.options.database and database != self.options.database:
            # As SQL Server does: the database can't be opened, and so the login fails as well.
            self.send(message(0xAA, 4060, f'Cannot open database "{database}" requested by the login. '
                                          "The login failed.", state=1, severity=11) +
                      message(0xAA, 18456, f"Login failed for user '{user}'.", state=1, severity=14) +
                      done(0xFD, 0x0002))
            return False
        if user != self.options.user or password != self.options.password:
            self.send(message(0xAA, 18456, f"Login failed for user '{user}'.", state=1, severity=14) +
                      done(0xFD, 0x0002))
            return False
        ack_body = (b"\x01" + struct.pack(">I", version) + b_varchar("Microsoft SQL Server") +
                    bytes([16, 0, 0x10, 0x00]))
        reply = (env_change(1, database, "master") +
                 message(0xAB, 5701, f"Changed database context to '{database}'.", severity=0) +
                 b"\xE3" + struct.pack("<H", 3 + len(COLLATION)) + b"\x07" + bytes([len(COLLATION)]) + COLLATION +
                 b"\x00" + env_change(2, "us_english") + env_change(4, str(self.packet_size), "4096") +
                 b"\xAD" + struct.pack("<H", len(ack_body)) + ack_body + done(0xFD, 0x0000))
        self.send(reply)
        return True

    def skip_headers(self, payload):
        if self.tds72 and len(payload) >= 4:
            total = struct.unpack("<I", payload[:4])[0]
            if 4 <= total <= len(payload):
                return payload[total:]
        return payload

    def batch(self, payload):
        text = self.skip_headers(payload).decode("utf-16-le", "replace")
        self.log("BATCH " + text)
        self.statement(text, None, rpc=False)

    def rpc(self, payload):
        data = self.skip_headers(payload)
        pos = 0
        name_len = struct.unpack("<H", data[pos:pos + 2])[0]
        pos += 2
        if name_len == 0xFFFF:
            proc = {10: "sp_executesql", 11: "sp_prepare", 12: "sp_execute", 13: "sp_prepexec"}.get(
                struct.unpack("<H", data[pos:pos + 2])[0], "proc%d" % struct.unpack("<H", data[pos:pos + 2])[0])
            pos += 2
        else:
            proc = data[pos:pos + 2 * name_len].decode("utf-16-le")
            pos += 2 * name_len
        pos += 2  # option flags
        params = []
        try:
            while pos < len(data):
                value, pos = self.read_param(data, pos)
                params.append(value)
        except (IndexError, struct.error, ValueError) as error:
            self.log(f"RPC {proc} unreadable parameters: {error}")
        self.log(f"RPC {proc} {params!r}")
        if proc.lower() == "sp_executesql" and params:
            self.statement(params[0] or "", params[2] if len(params) > 2 else None, rpc=True)
        elif proc.lower() == "sp_prepexec" and len(params) >= 3:
            # The prepared handle goes back as the first (output) parameter.
            handle = (b"\xAC" + struct.pack("<H", 0) + b_varchar("") + b"\x01" + struct.pack("<IH", 0, 0) +
                      b"\x26\x04\x04" + struct.pack("<i", 1))
            self.statement(params[2] or "", params[3] if len(params) > 3 else None, rpc=True, returned=handle)
        else:
            self.send(b"\x79" + struct.pack("<i", 0) + done(0xFE, 0x0000))

    def read_param(self, data, pos):
        name_len = data[pos]
        pos += 1 + 2 * name_len
        pos += 1  # status flags
        kind = data[pos]
        pos += 1
        if kind in (0xE7, 0xA7, 0xEF, 0xAF):  # NVARCHAR, VARCHAR, NCHAR, CHAR
            maxlen = struct.unpack("<H", data[pos:pos + 2])[0]
            pos += 2 + 5
            if maxlen == 0xFFFF:  # (max): PLP
                total = struct.unpack("<Q", data[pos:pos + 8])[0]
                pos += 8
                raw = bytearray()
                if total != 0xFFFFFFFFFFFFFFFF:
                    while True:
                        chunk = struct.unpack("<I", data[pos:pos + 4])[0]
                        pos += 4
                        if chunk == 0:
                            break
                        raw += data[pos:pos + chunk]
                        pos += chunk
                else:
                    return None, pos
            else:
                length = struct.unpack("<H", data[pos:pos + 2])[0]
                pos += 2
                if length == 0xFFFF:
                    return None, pos
                raw = data[pos:pos + length]
                pos += length
            unicode = kind in (0xE7, 0xEF)
            return bytes(raw).decode("utf-16-le" if unicode else SERVER_CODEPAGE, "replace"), pos
        if kind in (0x63, 0x23):  # NTEXT, TEXT
            pos += 4 + 5
            length = struct.unpack("<i", data[pos:pos + 4])[0]
            pos += 4
            if length < 0:
                return None, pos
            raw = data[pos:pos + length]
            return raw.decode("utf-16-le" if kind == 0x63 else SERVER_CODEPAGE, "replace"), pos + length
        if kind == 0x26:  # INTN
            pos += 1
            length = data[pos]
            pos += 1
            return int.from_bytes(data[pos:pos + length], "little", signed=True), pos + length
        raise ValueError("parameter type 0x%02x" % kind)

    def statement(self, text, parameter, rpc, returned=b""):
        final = 0xFE if rpc else 0xFD
        tail = (b"\x79" + struct.pack("<i", 0) + returned) if rpc else b""
        if FIELDS_STATEMENT.match(" ".join(text.split())):
            self.log("FIELDS")
            self.send(self.table.metadata, last=False)
            self.send(done(0xFD if not rpc else 0xFF, 0x0010, 0) + tail + (done(final, 0x0000) if rpc else b""))
            return
        match = AREA_STATEMENT.match(" ".join(text.split()))
        if not match:
            if re.match(r"^\s*select\b", text, re.IGNORECASE):
                self.send(message(0xAA, 102, "Incorrect syntax.", severity=15) + tail + done(final, 0x0002))
            else:  # SET, USE and the like: nothing to answer but DONE
                self.send(tail + done(final, 0x0000))
            return
        pattern = match.group("pattern")
        if pattern.lower() == "@p1":
            pattern = parameter if isinstance(parameter, str) else ""
        else:
            pattern = pattern[pattern.index("'") + 1:-1].replace("''", "'")
        rows = self.table.area(pattern)
        self.log(f"AREA {pattern!r} -> {len(rows)} rows")
        self.send(self.table.metadata, last=False)
        limit = self.options.drop_after if self.options.drop_after >= 0 else self.options.stall_after
        for n, (_, encoded) in enumerate(rows):
            if 0 <= limit == n:
                self.flush_partial()
                if self.options.drop_after >= 0:
                    self.sock.shutdown(socket.SHUT_RDWR)
                    raise ConnectionError("dropped on purpose")
                # No answer, not even to an attention, until the client hangs up (or the server's idle time ends).
                stall_until = time.monotonic() + self.options.idle
                while (left := stall_until - time.monotonic()) > 0:
                    readable, _, _ = select.select([self.sock], [], [], left)
                    if readable and not self.sock.recv(4096):
                        break
                raise ConnectionError("stalled on purpose")
            self.send(encoded, last=False)
        inproc = 0xFF if rpc else 0xFD
        self.send(done(inproc, 0x0010 | (0x0001 if rpc else 0), len(rows)) + tail +
                  (done(final, 0x0000) if rpc else b""))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--db", required=True, help="SQLite file with the table allusers")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--user", default="sa")
    parser.add_argument("--password", required=True)
    parser.add_argument("--database", help="the one database a login may name (any, when not given)")
    parser.add_argument("--idle", type=float, default=30.0, help="end after this many seconds without activity")
    parser.add_argument("--drop-after", type=int, default=-1, help="close the connection after N rows")
    parser.add_argument("--stall-after", type=int, default=-1, help="stop answering after N rows")
    parser.add_argument("--never-answer", action="store_true", help="accept connections, never say a word")
    parser.add_argument("--log", help="append what the clients send to this file")
    parser.add_argument("--tls-cert", help="PEM certificate: insist on TLS, negotiated inside PRELOGIN")
    parser.add_argument("--tls-key", help="PEM private key of --tls-cert")
    parser.add_argument("--column", action="append", default=[], metavar="NAME=TYPE",
                        help="send this column as TYPE: " + ", ".join(COLUMN_TYPES))
    options = parser.parse_args()

    types = {}
    for given in options.column:
        name, _, kind = given.partition("=")
        if kind.lower() not in COLUMN_TYPES:
            parser.error(f"--column {given}: the type is one of " + ", ".join(COLUMN_TYPES))
        types[name.lower()] = kind.lower()
    table = Table(options.db, types)
    activity = Activity()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", options.port))
    listener.listen(16)
    listener.settimeout(0.2)
    print("PORT %d" % listener.getsockname()[1], flush=True)

    held = []
    while activity.idle_for() < options.idle:
        try:
            sock, _ = listener.accept()
        except socket.timeout:
            continue
        activity.touch()
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if options.never_answer:
            held.append(sock)
            continue

        def serve(s=sock):
            try:
                Connection(s, options, table, activity).run()
            except (ConnectionError, OSError):
                pass
            finally:
                s.close()

        threading.Thread(target=serve, daemon=True).start()
    sys.exit(0)


if __name__ == "__main__":
    main()
