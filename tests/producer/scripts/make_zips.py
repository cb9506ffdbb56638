# Writes the zip archives the zip reader tests read, with Python's zipfile module.
import os
import sys
import zipfile

out = sys.argv[1]
xml = open(sys.argv[2], "rb").read()

with zipfile.ZipFile(os.path.join(out, "stored.zip"), "w", zipfile.ZIP_STORED) as archive:
    archive.writestr("Card.xml", xml)
with zipfile.ZipFile(os.path.join(out, "deflated.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr("Card.xml", xml)
    archive.writestr("second.txt", b"second item")
with zipfile.ZipFile(os.path.join(out, "folder_first.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr(zipfile.ZipInfo("descriptions/"), b"")
    archive.writestr("descriptions/Card.xml", xml)
with zipfile.ZipFile(os.path.join(out, "not_xml.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr("Card.xml", b"this is no description")
with zipfile.ZipFile(os.path.join(out, "names.zip"), "w") as archive:
    for name in ("C:\\dir\\a.xml", "/dir/a.xml", "dir\\..\\a.xml", "../a.xml"):
        archive.writestr(name, b"x")
    unix = zipfile.ZipInfo("readonly.xml", date_time=(2024, 5, 6, 7, 8, 10))
    unix.create_system = 3
    unix.external_attr = 0o100444 << 16
    archive.writestr(unix, b"x")
    dos = zipfile.ZipInfo("hidden.xml", date_time=(2024, 5, 6, 7, 8, 10))
    dos.create_system = 0
    dos.external_attr = 0x02 | 0x20
    archive.writestr(dos, b"x")
    stamped = zipfile.ZipInfo("stamped.xml", date_time=(2024, 5, 6, 7, 8, 10))
    # An extended-timestamp record with the last-write time 2001-09-09 01:46:40 UTC.
    stamped.extra = b"UT\x05\x00\x01" + (1000000000).to_bytes(4, "little")
    archive.writestr(stamped, b"x")
