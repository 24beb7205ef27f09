"""A small RFB (VNC) client for the tests: the handshake, VNC authentication
(DES challenge response, written from FIPS 46-3) and one full framebuffer
update in raw encoding."""

import socket
import struct

# ---------------------------------------------------------------- DES
# Tables from FIPS 46-3; bit 1 is the most significant bit.
IP = [58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
      62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
      57, 49, 41, 33, 25, 17, 9, 1, 59, 51, 43, 35, 27, 19, 11, 3,
      61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7]
FP = [IP.index(i) + 1 for i in range(1, 65)]
E = [32, 1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9, 8, 9, 10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
     16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1]
P = [16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
     2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22, 11, 4, 25]
PC1 = [57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18,
       10, 2, 59, 51, 43, 35, 27, 19, 11, 3, 60, 52, 44, 36,
       63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22,
       14, 6, 61, 53, 45, 37, 29, 21, 13, 5, 28, 20, 12, 4]
PC2 = [14, 17, 11, 24, 1, 5, 3, 28, 15, 6, 21, 10, 23, 19, 12, 4,
       26, 8, 16, 7, 27, 20, 13, 2, 41, 52, 31, 37, 47, 55, 30, 40,
       51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32]
SHIFTS = [1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1]
SBOX = [
    [14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7,
     0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8,
     4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0,
     15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13],
    [15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10,
     3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15,
     13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9],
    [10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8,
     13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1,
     13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7,
     1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12],
    [7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15,
     13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9,
     10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4,
     3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14],
    [2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9,
     14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6,
     4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14,
     11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3],
    [12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11,
     10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8,
     9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6,
     4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13],
    [4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1,
     13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6,
     1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2,
     6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12],
    [13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7,
     1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2,
     7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8,
     2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11],
]


def permute(value, table, width):
    """Bit i of the result is bit table[i] of value (1 = most significant of width)."""
    out = 0
    for pos in table:
        out = out << 1 | (value >> (width - pos)) & 1
    return out


def subkeys(key):
    cd = permute(key, PC1, 64)
    c, d = cd >> 28, cd & 0xFFFFFFF
    keys = []
    for s in SHIFTS:
        c = (c << s | c >> (28 - s)) & 0xFFFFFFF
        d = (d << s | d >> (28 - s)) & 0xFFFFFFF
        keys.append(permute(c << 28 | d, PC2, 56))
    return keys


def feistel(r, k):
    x = permute(r, E, 32) ^ k
    out = 0
    for i in range(8):
        six = x >> (42 - 6 * i) & 0x3F
        row = (six >> 4 & 2) | (six & 1)
        out = out << 4 | SBOX[i][row * 16 + (six >> 1 & 0xF)]
    return permute(out, P, 32)


def des(key: bytes, block: bytes, decrypt=False) -> bytes:
    keys = subkeys(int.from_bytes(key, "big"))
    if decrypt:
        keys.reverse()
    lr = permute(int.from_bytes(block, "big"), IP, 64)
    left, right = lr >> 32, lr & 0xFFFFFFFF
    for k in keys:
        left, right = right, left ^ feistel(right, k)
    return permute(right << 32 | left, FP, 64).to_bytes(8, "big")


def reverse_bits(data: bytes) -> bytes:
    return bytes(int(f"{b:08b}"[::-1], 2) for b in data)


# VNC uses DES with each key byte's bits in reverse order.
def vnc_key(password: str) -> bytes:
    return reverse_bits(password.encode("latin-1")[:8].ljust(8, b"\0"))


def vnc_response(password: str, challenge: bytes) -> bytes:
    key = vnc_key(password)
    return des(key, challenge[:8]) + des(key, challenge[8:16])


# The fixed key vncpasswd obfuscates its file with.
PASSWD_FILE_KEY = reverse_bits(bytes([23, 82, 107, 6, 35, 78, 88, 7]))


def read_passwd_file(path) -> str:
    """The password a vncpasswd file holds."""
    data = open(path, "rb").read()
    return des(PASSWD_FILE_KEY, data[:8], decrypt=True).rstrip(b"\0").decode("latin-1")


# ---------------------------------------------------------------- RFB
class Refused(Exception):
    pass


class Client:
    def __init__(self, host, port, timeout=10):
        self.sock = socket.create_connection((host, port), timeout=timeout)

    def close(self):
        self.sock.close()

    def recv(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise ConnectionError(f"connection closed after {len(data)} of {n} bytes")
            data += chunk
        return data

    def u32(self):
        return struct.unpack(">I", self.recv(4))[0]

    def reason(self):
        return self.recv(self.u32()).decode("utf-8", "replace")

    def security_types(self, version=b"RFB 003.008\n"):
        """Exchanges versions; the security types the server offers (with
        3.3 the one type it chose)."""
        server = self.recv(12)
        if not server.startswith(b"RFB "):
            raise ConnectionError(f"not an RFB server: {server!r}")
        self.version = version
        self.sock.sendall(version)
        if version == b"RFB 003.003\n":
            chosen = self.u32()
            if chosen == 0:
                raise Refused(self.reason())
            return [chosen]
        count = self.recv(1)[0]
        if count == 0:
            raise Refused(self.reason())
        return list(self.recv(count))

    def vnc_auth(self, password):
        """VNC authentication with this password; Refused when it fails."""
        if self.version != b"RFB 003.003\n":
            self.sock.sendall(b"\x02")
        challenge = self.recv(16)
        self.sock.sendall(vnc_response(password, challenge))
        if self.u32() != 0:
            try:
                raise Refused(self.reason())
            except ConnectionError:
                raise Refused("(no reason given)")

    def init(self):
        """ClientInit (shared) and ServerInit; then 32-bit pixels, raw encoding."""
        self.sock.sendall(b"\x01")
        self.width, self.height = struct.unpack(">HH", self.recv(4))
        self.recv(16)  # the server's pixel format
        self.name = self.reason()
        # 32 bpp, depth 24, little endian, true colour, 255 each, shifts R16 G8 B0.
        fmt = struct.pack(">BBBBHHHBBB3x", 32, 24, 0, 1, 255, 255, 255, 16, 8, 0)
        self.sock.sendall(b"\x00\x00\x00\x00" + fmt)
        self.sock.sendall(struct.pack(">BxHi", 2, 1, 0))

    def framebuffer(self):
        """The whole screen as rows of RGB bytes (width * 3 per row)."""
        self.sock.sendall(struct.pack(">BBHHHH", 3, 0, 0, 0, self.width, self.height))
        pixels = bytearray(self.width * self.height * 3)
        covered = 0
        while covered < self.width * self.height:
            kind = self.recv(1)[0]
            if kind == 2:  # bell
                continue
            if kind == 3:  # server cut text
                self.recv(3)
                self.recv(self.u32())
                continue
            if kind != 0:
                raise ConnectionError(f"unexpected server message {kind}")
            self.recv(1)
            for _ in range(struct.unpack(">H", self.recv(2))[0]):
                x, y, w, h, enc = struct.unpack(">HHHHi", self.recv(12))
                if enc != 0:
                    raise ConnectionError(f"unexpected encoding {enc}")
                raw = self.recv(w * h * 4)
                for row in range(h):
                    src = raw[row * w * 4:(row + 1) * w * 4]
                    rgb = bytearray(w * 3)
                    rgb[0::3], rgb[1::3], rgb[2::3] = src[2::4], src[1::4], src[0::4]
                    at = ((y + row) * self.width + x) * 3
                    pixels[at:at + w * 3] = rgb
                covered += w * h
        return bytes(pixels)

    def ppm(self, pixels, path):
        with open(path, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (self.width, self.height))
            f.write(pixels)
