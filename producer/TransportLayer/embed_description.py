"""Zips the System module's description (one deflated entry, fixed time stamp) and writes it
as a C++ source of bytes that the producer links in."""
import sys
import zipfile
import io

source, output = sys.argv[1], sys.argv[2]
with open(source, "rb") as handle:
    xml = handle.read()
archive = io.BytesIO()
with zipfile.ZipFile(archive, "w") as zipped:
    entry = zipfile.ZipInfo("SystemModule.xml", date_time=(2026, 5, 11, 0, 0, 0))
    entry.compress_type = zipfile.ZIP_DEFLATED
    zipped.writestr(entry, xml, compresslevel=9)
data = archive.getvalue()
lines = ["// Made at build time from SystemModule.xml: the zipped System module description.",
         "#include <cstddef>", "",
         "extern const unsigned char g_systemModuleZip[] = {"]
for start in range(0, len(data), 16):
    lines.append("    " + ", ".join("0x%02x" % byte for byte in data[start:start + 16]) + ",")
lines.append("};")
lines.append("extern const size_t g_systemModuleZipSize = sizeof g_systemModuleZip;")
with open(output, "w") as handle:
    handle.write("\n".join(lines) + "\n")
