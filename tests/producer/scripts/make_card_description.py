"""Writes the simulated card's zipped register description to the given path."""
import sys
import zipfile

channels = "".join(
    """  <Integer Name="LightChannel%dIntensity">
    <ToolTip>Intensity of light channel %d in per mille</ToolTip>
    <pValue>LightChannel%dIntensityReg</pValue>
    <Min>0</Min><Max>1000</Max>
  </Integer>
  <IntReg Name="LightChannel%dIntensityReg">
    <Address>0x%X</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
""" % (n, n, n, n, 0x4000 + 4 * n) for n in range(16))

description = """<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="LC-4000" VendorName="Nivra" StandardNameSpace="None"
    SchemaMajorVersion="1" SchemaMinorVersion="1" SchemaSubMinorVersion="0"
    MajorVersion="1" MinorVersion="0" SubMinorVersion="0"
    xmlns="http://www.genicam.org/GenApi/Version_1_1">
  <Category Name="Root"><pFeature>StreamSelector</pFeature></Category>
  <Enumeration Name="StreamSelector">
    <EnumEntry Name="Stream0"><Value>0</Value></EnumEntry>
    <EnumEntry Name="Stream1"><Value>1</Value></EnumEntry>
    <pValue>StreamSelectorReg</pValue>
  </Enumeration>
  <IntReg Name="StreamSelectorReg">
    <Address>0x3000</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
%s  <Port Name="Device"/>
</RegisterDescription>
""" % channels

with zipfile.ZipFile(sys.argv[1], "w") as archive:
    entry = zipfile.ZipInfo("LC-4000.xml", date_time=(2026, 5, 11, 0, 0, 0))
    entry.compress_type = zipfile.ZIP_DEFLATED
    archive.writestr(entry, description)
