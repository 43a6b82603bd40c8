"""The version resource of a Windows file as pefile (a PE reader that is not
ours) reads it: the fixed file information Windows itself reads, and the
strings Explorer shows. The one reader of the resource for the checks of
the built files."""


def _text(value):
    return value.decode("utf-8") if isinstance(value, bytes) else value


def fixed_file_info(pe):
    """VS_FIXEDFILEINFO, or None where the file has no version resource."""
    infos = getattr(pe, "VS_FIXEDFILEINFO", None)
    return infos[0] if infos else None


def version_strings(pe):
    """StringFileInfo's key -> value, e.g. "ProductName" -> "KX Zuzevidovi"."""
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for block in info:
            if getattr(block, "Key", b"") in (b"StringFileInfo", "StringFileInfo"):
                for table in block.StringTable:
                    for key, value in table.entries.items():
                        strings[_text(key)] = _text(value)
    return strings
