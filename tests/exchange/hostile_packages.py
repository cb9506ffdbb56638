#!/usr/bin/env python3
"""Writes every hostile migration package, and one valid one, as KIND.zip into a folder:
hostile_packages.py FOLDER.

Each kind is a package from another machine that import must refuse. Entries that would land
outside the staging folder are named after "escaped", so the test can search for them.
"""
import hashlib
import io
import stat
import sys
import tarfile
import warnings
import zipfile

# The duplicate entry is the point of one package.
warnings.simplefilter("ignore")

PROJECT = b'{"version":3,"widgets":[]}'
IMAGE = b"image bytes"
IMAGE_NAME = "project.assets/" + hashlib.sha256(IMAGE).hexdigest() + ".png"


def manifest(entries):
    lines = ["VURER-MANIFEST 1"]
    lines += [hashlib.sha256(data).hexdigest() + "  " + name for name, data in entries]
    return ("\n".join(lines) + "\n").encode()


def write_zip(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in entries:
            archive.writestr(name, data)


def zip_link(path, name, target):
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr("project.hmi", PROJECT)
        info = zipfile.ZipInfo(name)
        info.create_system = 3
        info.external_attr = (stat.S_IFLNK | 0o777) << 16
        archive.writestr(info, target)


def with_modes(path, folder_mode, file_mode, images):
    """A sound package whose entries carry modes no staging folder may keep."""
    entries = [("project.hmi", PROJECT)] + images
    with zipfile.ZipFile(path, "w") as archive:
        folder = zipfile.ZipInfo("project.assets/")
        folder.create_system = 3
        folder.external_attr = ((stat.S_IFDIR | folder_mode) << 16) | 0x10
        archive.writestr(folder, b"")
        for name, data in entries + [("manifest.sha256", manifest(entries))]:
            info = zipfile.ZipInfo(name)
            info.create_system = 3
            info.external_attr = (stat.S_IFREG | file_mode) << 16
            archive.writestr(info, data)


def pictures(count):
    blobs = [b"picture %d" % i for i in range(count)]
    return [("project.assets/" + hashlib.sha256(b).hexdigest() + ".png", b) for b in blobs]


def tar_with_zip_start(path, end_record):
    """A tar whose first name makes it begin with a zip's local header signature, carrying a
    FIFO, a device node and a hard link; with `end_record`, a zip's end record is appended."""
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.USTAR_FORMAT) as archive:
        for info, data in [tar_file("PK\x03\x04", b""), tar_file("project.hmi", PROJECT),
                           tar_special("project.assets/" + "a" * 64 + ".png", tarfile.FIFOTYPE),
                           tar_special("project.assets/" + "b" * 64 + ".png", tarfile.CHRTYPE),
                           tar_special(IMAGE_NAME, tarfile.LNKTYPE, "project.hmi")]:
            archive.addfile(info, io.BytesIO(data) if data is not None else None)
    data = buffer.getvalue()
    if end_record:
        data += b"PK\x05\x06" + bytes(18)
    with open(path, "wb") as out:
        out.write(data)


def write_tar(path, members):
    with tarfile.open(path, "w") as archive:
        for info, data in members:
            archive.addfile(info, io.BytesIO(data) if data is not None else None)


def tar_file(name, data):
    info = tarfile.TarInfo(name)
    info.size = len(data)
    return info, data


def tar_special(name, kind, linkname=""):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.linkname = linkname
    info.devmajor, info.devminor = 1, 3
    return info, None


def write(kind, out):
    project = ("project.hmi", PROJECT)
    if kind == "dotdot":
        write_zip(out, [project, ("../escaped.txt", b"x")])
    elif kind == "absolute":
        write_zip(out, [project, ("/tmp/escaped.txt", b"x")])
    elif kind == "backslash":
        write_zip(out, [project, ("project.assets\\..\\..\\escaped.txt", b"x")])
    elif kind == "drive":
        write_zip(out, [project, ("C:/escaped.txt", b"x")])
    elif kind == "symlink":
        zip_link(out, IMAGE_NAME, "/etc/passwd")
    elif kind == "symlink_folder":
        # A link named like the asset folder, then a file written through it. (Named with the
        # folder's trailing slash, bsdtar makes it a plain folder.)
        with zipfile.ZipFile(out, "w") as archive:
            archive.writestr("project.hmi", PROJECT)
            info = zipfile.ZipInfo("project.assets")
            info.create_system = 3
            info.external_attr = (stat.S_IFLNK | 0o777) << 16
            archive.writestr(info, "..")
            archive.writestr(IMAGE_NAME, IMAGE)
    elif kind == "tar_hardlink":
        write_tar(out, [tar_file("project.hmi", PROJECT), tar_special(IMAGE_NAME, tarfile.LNKTYPE, "/etc/passwd")])
    elif kind == "tar_device":
        write_tar(out, [tar_file("project.hmi", PROJECT), tar_special(IMAGE_NAME, tarfile.CHRTYPE)])
    elif kind == "duplicate":
        with zipfile.ZipFile(out, "w") as archive:
            archive.writestr("project.hmi", PROJECT)
            archive.writestr("project.hmi", b"second")
    elif kind == "case":
        upper = "project.assets/" + hashlib.sha256(IMAGE).hexdigest().upper() + ".png"
        write_zip(out, [project, (IMAGE_NAME, IMAGE), (upper, b"other")])
    elif kind == "lying_hash":
        write_zip(out, [project, (IMAGE_NAME, b"altered"), ("manifest.sha256", manifest([project, (IMAGE_NAME, IMAGE)]))])
    elif kind == "renamed_picture":
        # The manifest agrees with the bytes; the picture's name, its digest, does not.
        write_zip(out, [project, (IMAGE_NAME, b"altered"), ("manifest.sha256", manifest([project, (IMAGE_NAME, b"altered")]))])
    elif kind == "renamed_picture_capitals":
        # The same under the digest in capitals, as a package made elsewhere may name it.
        upper = "project.assets/" + hashlib.sha256(IMAGE).hexdigest().upper() + ".png"
        write_zip(out, [project, (upper, b"altered"), ("manifest.sha256", manifest([project, (upper, b"altered")]))])
    elif kind == "renamed_picture_unlisted":
        write_zip(out, [project, (IMAGE_NAME, b"altered")])
    elif kind == "listed_twice":
        write_zip(out, [project, ("manifest.sha256", manifest([project, project]))])
    elif kind == "unlisted":
        write_zip(out, [project, (IMAGE_NAME, IMAGE), ("manifest.sha256", manifest([project]))])
    elif kind == "extra_file":
        write_zip(out, [project, ("manifest.sha256", manifest([project])), ("readme.txt", b"x")])
    elif kind == "bomb":
        # About a third of a megabyte packed, 340 MiB unpacked: more than any project unpacks to.
        zeros = "project.assets/" + "0" * 64 + ".bmp"
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
            archive.writestr("project.hmi", PROJECT)
            with archive.open(zeros, "w", force_zip64=True) as entry:
                block = bytes(1 << 20)
                for _ in range(340):
                    entry.write(block)
    elif kind == "no_project":
        write_zip(out, [(IMAGE_NAME, IMAGE)])
    elif kind == "tar_zip_start":
        tar_with_zip_start(out, False)
    elif kind == "tar_zip_end":
        tar_with_zip_start(out, True)
    elif kind == "zip_device":
        with zipfile.ZipFile(out, "w") as archive:
            archive.writestr("project.hmi", PROJECT)
            info = zipfile.ZipInfo(IMAGE_NAME)
            info.create_system = 3
            info.external_attr = (stat.S_IFCHR | 0o644) << 16
            archive.writestr(info, b"")
    elif kind == "folder_0500":
        with_modes(out, 0o500, 0o400, pictures(2))
    elif kind == "folder_0000":
        with_modes(out, 0o000, 0o000, pictures(2))
    elif kind == "pictures_256":
        # As the export writes the most images a save allows: folder entry, images, manifest.
        with_modes(out, 0o755, 0o644, pictures(256))
    elif kind == "pictures_257":
        with_modes(out, 0o755, 0o644, pictures(257))
    elif kind == "valid":
        write_zip(out, [project, (IMAGE_NAME, IMAGE), ("manifest.sha256", manifest([project, (IMAGE_NAME, IMAGE)]))])
    else:
        sys.exit("unknown kind " + kind)


KINDS = ["dotdot", "absolute", "backslash", "drive", "symlink", "symlink_folder", "tar_hardlink", "tar_device",
         "duplicate", "case", "lying_hash", "renamed_picture", "renamed_picture_capitals", "renamed_picture_unlisted", "listed_twice", "unlisted", "extra_file", "bomb", "no_project", "valid",
         "tar_zip_start", "tar_zip_end", "zip_device", "folder_0500", "folder_0000", "pictures_256", "pictures_257"]

for name in KINDS:
    write(name, sys.argv[1] + "/" + name + ".zip")
