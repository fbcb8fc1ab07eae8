#!/usr/bin/env python3
"""Draws fresh key material for the libraries and writes it out.

Writes:
  src/security/KeyTables.cpp           the scrambled tables the libraries are built with
  <keydir>/handshake_test_key.pem      the handshake RSA key pair (1024 bits, e = 3)
  <keydir>/collect_test_key.pem        the terminal-information RSA key pair (2048 bits)
  <keydir>/collect_test_pub.pem        its public half
  <keydir>/collect_test_aes.hex        the terminal-information AES-128 key
  <keydir>/password_test_constant.hex  the 8-byte password constant

Every run draws new values, so the output is committed rather than rebuilt. What it makes
is test material: a deployment draws its own keys with this tool (into a directory of its
own with --keydir and --out) or hands key files to the libraries through the ORVEX_
variables described in README.md.

Needs only Python 3 and the openssl command line.
"""
import argparse
import os
import re
import secrets
import subprocess
import sys


def openssl(*args, data=None):
    # Fixed argument vectors, no shell.
    return subprocess.run(["openssl", *args], input=data, check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout


def rsa_components(pem_path):
    text = openssl("rsa", "-in", pem_path, "-text", "-noout").decode()
    names = {"modulus": "n", "privateExponent": "d", "prime1": "p", "prime2": "q",
             "exponent1": "dmp1", "exponent2": "dmq1", "coefficient": "iqmp"}
    values = {}
    current = None
    for line in text.splitlines():
        m = re.match(r"^publicExponent: (\d+)", line)
        if m:
            values["e"] = int(m.group(1))
            current = None
            continue
        m = re.match(r"^(\w+):\s*$", line)
        if m:
            current = names.get(m.group(1))
            if current:
                values[current] = ""
            continue
        if current and line.startswith(" "):
            values[current] += line.strip().replace(":", "")
    return {k: (int(v, 16) if isinstance(v, str) else v) for k, v in values.items()}


def to_bytes(value, width):
    return value.to_bytes(width, "big")


def aes_ecb_encrypt_block(key, block):
    assert len(key) == 16 and len(block) == 16
    return openssl("enc", "-aes-128-ecb", "-nopad", "-nosalt", "-K", key.hex(), data=block)


def draw_positions(count, piece, size):
    # Distinct, non-overlapping pieces, so that every key byte comes from its own table byte.
    slots = list(range(size // piece))
    chosen = []
    for _ in range(count):
        slot = slots.pop(secrets.randbelow(len(slots)))
        chosen.append(slot * piece)
    return chosen


def gather_key(table, positions):
    return b"".join(table[p:p + 4] for p in positions)


def scramble(number, key):
    assert len(number) >= 16
    return aes_ecb_encrypt_block(key, number[:16]) + number[16:]


def c_array(name, data, comment=None):
    lines = []
    if comment:
        lines.append("// " + comment)
    lines.append("const unsigned char %s[%d] = {" % (name, len(data)))
    for i in range(0, len(data), 16):
        lines.append("\t" + ", ".join("0x%02x" % b for b in data[i:i + 16]) + ",")
    lines.append("};")
    return "\n".join(lines) + "\n"


def c_int_array(name, values):
    return ("const int %s[%d] = {%s};\n"
            % (name, len(values), ", ".join(str(v) for v in values)))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--keydir", default=os.path.join(root, "tests", "keys"))
    parser.add_argument("--out", default=os.path.join(root, "src", "security", "KeyTables.cpp"))
    args = parser.parse_args()
    os.makedirs(args.keydir, exist_ok=True)

    hs_pem = os.path.join(args.keydir, "handshake_test_key.pem")
    col_pem = os.path.join(args.keydir, "collect_test_key.pem")
    col_pub = os.path.join(args.keydir, "collect_test_pub.pem")
    openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024",
            "-pkeyopt", "rsa_keygen_pubexp:3", "-out", hs_pem)
    openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
            "-pkeyopt", "rsa_keygen_pubexp:65537", "-out", col_pem)
    openssl("pkey", "-in", col_pem, "-pubout", "-out", col_pub)

    # OpenSSL skips text before the BEGIN line, so the label travels with the key.
    for path in (hs_pem, col_pem, col_pub):
        with open(path) as f:
            body = f.read()
        with open(path, "w") as f:
            f.write("TEST KEY made by tools/genkeys.py for the tests; never deploy it.\n" + body)

    hs = rsa_components(hs_pem)
    col = rsa_components(col_pem)
    if hs["n"].bit_length() != 1024 or hs["e"] >= 256:
        sys.exit("handshake key has the wrong shape")
    if col["n"].bit_length() != 2048 or col["e"] >= 1 << 24:
        sys.exit("collection key has the wrong shape")

    # One table and one set of four positions serve the key decoder; the collection
    # modulus has a key-material table of its own, read through the same positions.
    positions = draw_positions(4, 4, 256)
    auth_table = secrets.token_bytes(256)
    collect_table = secrets.token_bytes(256)
    auth_key = gather_key(auth_table, positions)
    collect_key = gather_key(collect_table, positions)

    # Numbers shorter than one block are stored padded behind their value, so the whole
    # block can be deciphered in place; only the leading bytes are read afterwards.
    numbers = [
        ("g_AuthRsaN", to_bytes(hs["n"], 128)),
        ("g_AuthRsaE", to_bytes(hs["e"], 1) + bytes(15)),
        ("g_AuthRsaD", to_bytes(hs["d"], 128)),
        ("g_AuthRsaP", to_bytes(hs["p"], 64)),
        ("g_AuthRsaQ", to_bytes(hs["q"], 64)),
        ("g_AuthRsaDmp1", to_bytes(hs["dmp1"], 64)),
        ("g_AuthRsaDmq1", to_bytes(hs["dmq1"], 64)),
        ("g_AuthRsaIqmp", to_bytes(hs["iqmp"], 64)),
    ]

    aes_table = bytearray(secrets.token_bytes(2048))
    aes_positions = []
    pool = list(range(2048))
    for _ in range(16):
        aes_positions.append(pool.pop(secrets.randbelow(len(pool))))
    collect_aes = bytes(aes_table[p] for p in aes_positions)
    password_constant = secrets.token_bytes(8)

    out = []
    out.append("// Generated by tools/genkeys.py; do not edit. Run the tool again to draw new keys.\n")
    out.append("// TEST KEY MATERIAL: the private halves are in tests/keys. A deployment draws its own\n")
    out.append("// keys with the tool or replaces them at run time (ORVEX_ variables, see README.md).\n")
    out.append("#include \"security/KeyTables.h\"\n\n")
    out.append(c_array("g_AuthKeyTable", auth_table))
    out.append(c_int_array("g_AuthKeyPiecePos", positions))
    out.append("\n// Handshake key: big-endian numbers, the first 16 bytes of each enciphered.\n")
    for name, data in numbers:
        out.append(c_array(name, scramble(data, auth_key)))
    out.append("\n")
    out.append(c_array("g_PasswordConstant", password_constant))
    out.append("\n// Terminal-information key: modulus with its first block enciphered, exponent plain.\n")
    out.append(c_array("g_CollectKeyTable", collect_table))
    out.append(c_array("g_CollectRsaN", scramble(to_bytes(col["n"], 256), collect_key)))
    out.append(c_array("g_CollectRsaE", to_bytes(col["e"], 3)))
    out.append("\n")
    out.append(c_array("AesKey", bytes(aes_table)))
    out.append(c_int_array("g_AesKeyPos", aes_positions))
    with open(args.out, "w") as f:
        f.write("".join(out))

    with open(os.path.join(args.keydir, "collect_test_aes.hex"), "w") as f:
        f.write(collect_aes.hex() + "\n")
    with open(os.path.join(args.keydir, "password_test_constant.hex"), "w") as f:
        f.write(password_constant.hex() + "\n")
    print("wrote %s and the keys in %s" % (args.out, args.keydir))


if __name__ == "__main__":
    main()
