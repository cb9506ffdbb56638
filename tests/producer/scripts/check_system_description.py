"""Opens the System module's description archive with zipfile and prints its entry and, per
feature of the TLInformation category, the feature's node and its register's fields."""
import sys
import zipfile
import xml.etree.ElementTree as tree

NS = {"g": "http://www.genicam.org/GenApi/Version_1_0"}

with zipfile.ZipFile(sys.argv[1]) as archive:
    names = archive.namelist()
    print("entries", " ".join(names), archive.getinfo(names[0]).compress_type)
    root = tree.fromstring(archive.read(names[0]))
print("root", root.get("ModelName"), root.get("VendorName"), root.get("ToolTip"), root.get("StandardNameSpace"),
      root.get("SchemaMajorVersion") + "." + root.get("SchemaMinorVersion") + "." + root.get("SchemaSubMinorVersion"),
      root.get("MajorVersion") + "." + root.get("MinorVersion") + "." + root.get("SubMinorVersion"))
nodes = {node.get("Name"): node for node in root}
for feature in nodes["TLInformation"].findall("g:pFeature", NS):
    node = nodes[feature.text]
    register = nodes[node.find("g:pValue", NS).text]
    fields = [feature.text, node.tag.split("}")[1], register.tag.split("}")[1], register.find("g:Address", NS).text,
              register.find("g:Length", NS).text, register.find("g:AccessMode", NS).text, node.find("g:Visibility", NS).text,
              register.find("g:pPort", NS).text, node.find("g:ToolTip", NS).text + "|" + register.find("g:ToolTip", NS).text]
    endianess = register.find("g:Endianess", NS)
    if endianess is not None:
        fields.append(endianess.text + "/" + register.find("g:Sign", NS).text)
    print(" ".join(fields))
port = nodes["TLPort"]
print("port", port.find("g:Visibility", NS).text, port.find("g:ImposedAccessMode", NS).text)
