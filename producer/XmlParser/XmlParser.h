// Loads a card's register description (plain or zipped) and answers enumeration queries on it.
#pragma once

#include "XmlParser/XmlNodes.h"

#include <cstddef>
#include <cstdint>

class CXmlParserImp;

class XmlParser {
public:
    explicit XmlParser(IPort* pPort);
    ~XmlParser();
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    int32_t LoadXml(const void* pData, size_t nSize);
    // A zip archive whose first item is the description.
    int32_t LoadZipXml(const void* pData, size_t nSize);
    int32_t GetEnumValue(const char* pName, char* pText, size_t nTextSize, int64_t* pValue, uint32_t* pnEntryCount,
                         bool bCheckImplemented);
    int32_t SetEnumValue(const char* pName, int64_t nValue, bool bCheckImplemented);

private:
    int32_t GetEnumeration(const char* pName, bool bCheckImplemented, CEnumeration** ppEnumeration);

    CXmlParserImp* m_pImp;
};
