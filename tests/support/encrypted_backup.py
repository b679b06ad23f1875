"""An encrypted backup made with hashlib, tarfile, zlib and the openssl
command, on standard output, with the password "s3cret".

  encrypted_backup.py FORM [--header-rounds N]

FORM is the text of the master key its checksum is made from: "utf8" (each
byte sign-extended to a 16-bit character, then UTF-8), "raw" (the bytes as
they are) or "neither" (a checksum that fits no form, as a wrong password
that passes the key blob's layout check looks).

--header-rounds N writes N as the header's round count while the keys are
still derived in 2000 rounds: a header that makes each try of a password
take as long as N rounds do (2147483647: most of an hour), to stop.
"""
import argparse, hashlib, io, subprocess, sys, tarfile, zlib

def aes(key, iv, plain):
    return subprocess.run(["openssl", "enc", "-aes-256-cbc", "-K", key.hex(), "-iv", iv.hex()],
                          input=plain, stdout=subprocess.PIPE, check=True).stdout

def utf8_form(key):
    # each byte sign-extended to a 16-bit character, then UTF-8
    return "".join(chr(b if b < 0x80 else 0xFF00 | b) for b in key).encode("utf-8")

parser = argparse.ArgumentParser()
parser.add_argument("form", choices=["utf8", "raw", "neither"])
parser.add_argument("--header-rounds", type=int)
args = parser.parse_args()
form = args.form
rounds = 2000
header_rounds = args.header_rounds if args.header_rounds is not None else rounds
password = b"s3cret"
user_salt, checksum_salt, user_iv = bytes(range(64)), bytes(range(64, 128)), bytes(range(16))
master_key = bytes((i * 37 + 0x80) % 256 for i in range(32))
master_iv = bytes(range(100, 116))
text = {"utf8": utf8_form(master_key), "raw": master_key,
        "neither": master_key[::-1]}[form]
checksum = hashlib.pbkdf2_hmac("sha1", text, checksum_salt, rounds, 32)
user_key = hashlib.pbkdf2_hmac("sha1", password, user_salt, rounds, 32)
blob = aes(user_key, user_iv, bytes([16]) + master_iv + bytes([32]) + master_key +
           bytes([32]) + checksum)
tar = io.BytesIO()
with tarfile.open(fileobj=tar, mode="w", format=tarfile.USTAR_FORMAT) as archive:
    info = tarfile.TarInfo("apps/p/f/a.txt")
    info.size = 7
    archive.addfile(info, io.BytesIO(b"payload"))
lines = ["ANDROID BACKUP", "5", "1", "AES-256", user_salt.hex().upper(),
         checksum_salt.hex().upper(), str(header_rounds), user_iv.hex().upper(), blob.hex().upper()]
sys.stdout.buffer.write("".join(l + "\n" for l in lines).encode())
sys.stdout.buffer.write(aes(master_key, master_iv, zlib.compress(tar.getvalue())))
