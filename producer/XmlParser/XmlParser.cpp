/*
 * Parses a register description, plain or from the first item of a zip archive, and reads and
 * writes its enumerations by name. A query finds the named element, can check its pIsImplemented
 * reference, builds a node for it with the builder at hand for its references, and then reads or
 * writes through that node. Built nodes stay cached and point into the parsed document, so each
 * load drops them before parsing again. A load has to succeed first; until then lookups find no
 * element.
 */
#include "XmlParser/XmlParser.h"

#include "Tools/ZorbSafeC.h"
#include "ZipReader/Unzip.h"

#include <cstring>
#include <new>

using tinyxml2::XMLElement;

namespace {
// A description far beyond any card's is refused before its memory is taken.
const uint32_t kLargestDescription = 64u << 20;
// References can form cycles or fan out; node building stops at these limits.
const int kDeepestReference = 32;
const int kNodeBudget = 4096;

bool NameIs(const XMLElement* pElement, const char* pName) {
    const char* pAttribute = pElement->Attribute("Name");
    return pAttribute != nullptr && strcmp(pAttribute, pName) == 0;
}

bool KindIs(const XMLElement* pElement, const char* pKind) { return strcmp(pElement->Name(), pKind) == 0; }

// Searches depth first in document order, so of two elements with the same name the earlier wins.
// Group and Category elements are searched inside, and their own names match as well. A null start
// or name gives null, which is how a failed load and a reference without text both end up as not
// found.
XMLElement* FindNodeByName(XMLElement* pStart, const char* pName) {
    if (pStart == nullptr || pName == nullptr || pName[0] == '\0') {
        return nullptr;
    }
    for (XMLElement* pChild = pStart->FirstChildElement(); pChild; pChild = pChild->NextSiblingElement()) {
        if (NameIs(pChild, pName)) {
            return pChild;
        }
        if (KindIs(pChild, "Group") || KindIs(pChild, "Category")) {
            if (XMLElement* pFound = FindNodeByName(pChild, pName)) {
                return pFound;
            }
        }
        // An entry is named inside its StructReg, so a match on the entry returns the enclosing
        // StructReg. The caller must keep the entry's name to know which one was meant;
        // BuildReference hands it on to CStructReg.
        if (KindIs(pChild, "StructReg")) {
            for (XMLElement* pEntry = pChild->FirstChildElement(); pEntry; pEntry = pEntry->NextSiblingElement()) {
                if (NameIs(pEntry, pName)) {
                    return pChild;
                }
            }
        }
    }
    return nullptr;
}
}  // namespace

// Owns the document and the cached nodes, and passes itself to node constructors as their builder.
// The port is borrowed.
class CXmlParserImp : public CNodeBuilder {
public:
    explicit CXmlParserImp(IPort* pPort) : m_pPort(pPort) {}
    ~CXmlParserImp() override {
        // Nodes go first because they hold pointers to elements that the document owns.
        ClearNodes();
        delete m_pDocument;
    }

    IPort* GetPort() const override { return m_pPort; }
    XMLElement* FindElement(const char* pName) const override { return FindNodeByName(m_pRoot, pName); }

    // The depth stays raised while a constructor runs, so calls it makes back into this method
    // count as nested and a cycle ends with null after 32 levels. The budget counts nodes across
    // the whole build and is not given back. A target of a kind not listed here gives null too.
    std::unique_ptr<IValue> BuildReference(const char* pReference) override {
        XMLElement* pTarget = FindElement(pReference);
        if (pTarget == nullptr || m_nDepth >= kDeepestReference || m_nBudget <= 0) {
            return nullptr;
        }
        --m_nBudget;
        ++m_nDepth;
        std::unique_ptr<IValue> node;
        try {
            if (KindIs(pTarget, "Integer"))
                node = std::make_unique<CInteger>(*this, pTarget);
            else if (KindIs(pTarget, "IntReg"))
                node = std::make_unique<CRegister>(*this, pTarget);
            else if (KindIs(pTarget, "IntSwissKnife"))
                node = std::make_unique<CIntSwissKnife>(*this, pTarget);
            else if (KindIs(pTarget, "Enumeration"))
                node = std::make_unique<CEnumeration>(*this, pTarget);
            else if (KindIs(pTarget, "IntConverter") || KindIs(pTarget, "Converter"))
                node = std::make_unique<CIntCovnerter>(*this, pTarget);
            else if (KindIs(pTarget, "MaskedIntReg"))
                node = std::make_unique<CMaskedIntReg>(*this, pTarget);
            else if (KindIs(pTarget, "StructReg"))
                node = std::make_unique<CStructReg>(*this, pTarget, pReference);
        } catch (const std::bad_alloc&) {
            // Caught here so that the depth is still lowered below and the caller sees the failure
            // as null.
            node.reset();
        }
        --m_nDepth;
        return node;
    }

    int32_t Load(const void* pData, size_t nSize) {
        if (pData == nullptr || nSize == 0 || m_pPort == nullptr) {
            return XML_ERR_ARGUMENT;
        }
        // Parsing discards the old elements, so the nodes pointing to them and the old root are
        // dropped beforehand. If parsing then fails, the null root makes lookups fail instead of
        // following a stale pointer.
        ClearNodes();
        m_pRoot = nullptr;
        if (m_pDocument == nullptr) {
            // Whitespace in text is preserved, so a reference padded with blanks does not match an
            // unpadded name.
            m_pDocument = new (std::nothrow) tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE);
            if (m_pDocument == nullptr) {
                return XML_ERR_NO_MEMORY;
            }
        }
        if (m_pDocument->Parse(static_cast<const char*>(pData), nSize) != tinyxml2::XML_SUCCESS) {
            return XML_ERR_PARSE;
        }
        m_pRoot = m_pDocument->FirstChildElement("RegisterDescription");
        return m_pRoot != nullptr ? 0 : XML_ERR_PARSE;
    }

    // 0 with *pbImplemented, -80027 when the element is missing, -80025 when it says nothing.
    int32_t IsImplemented(const char* pName, bool* pbImplemented) {
        *pbImplemented = true;
        XMLElement* pElement = FindElement(pName);
        if (pElement == nullptr) {
            return XML_ERR_NOT_FOUND;
        }
        XMLElement* pReference = pElement->FirstChildElement("pIsImplemented");
        if (pReference == nullptr) {
            return XML_ERR_NODE;
        }
        // A reference that is empty or names an unknown element counts as implemented, because
        // *pbImplemented is still true here. The same holds for targets of kinds other than the
        // two below.
        const char* pTargetName = pReference->GetText();
        XMLElement* pTarget = FindElement(pTargetName);
        if (pTarget == nullptr) {
            return 0;
        }
        // The budget is refilled for each build started from outside, whatever earlier queries
        // used up.
        m_nBudget = kNodeBudget;
        if (KindIs(pTarget, "IntSwissKnife")) {
            std::unique_ptr<IValue> node = BuildReference(pTargetName);
            *pbImplemented = node && node->GetValue() != 0;
        } else if (KindIs(pTarget, "StructReg")) {
            // Two views of one element: entry supplies the bit number, whole the address, length
            // and byte order of the full register.
            CStructReg entry(*this, pTarget, pTargetName);
            CRegister whole(*this, pTarget);
            REGISTER_INFO info = {};
            whole.GetRegisterInfo(&info);
            uint64_t nValue = 0;
            // With info zeroed, a register that reports nothing has length 0 and is not read. In
            // that case, and when the port fails, the answer stays true.
            if ((info.nLength == 4 || info.nLength == 8) && m_pPort->Read(info.nAddress, &nValue, info.nLength) == 0) {
                // On a little-endian host the bytes 80 00 00 00 arrive as 0x00000080 and become
                // 0x80000000 here.
                if (info.nEndianness == 1) {
                    nValue = info.nLength == 4 ? __builtin_bswap32(static_cast<uint32_t>(nValue))
                                               : __builtin_bswap64(nValue);
                }
                // The entry's bit number counts from the most significant end: in a 4-byte
                // register 0 becomes shift 31 and 31 becomes shift 0. A number past the register's
                // length goes negative and counts as not implemented.
                const int64_t nBit = static_cast<int64_t>(info.nLength * 8 - 1) - entry.GetBit();
                *pbImplemented = nBit >= 0 && nBit < 64 && ((nValue >> nBit) & 1) != 0;
            }
        }
        return 0;
    }

    // The returned node stays owned by the parser and is valid until the next load. *ppNode is
    // written on success only.
    int32_t GetNode(const char* pName, bool bCheckImplemented, INode** ppNode) {
        if (pName == nullptr || pName[0] == '\0') {
            return XML_ERR_ARGUMENT;
        }
        if (bCheckImplemented) {
            bool bImplemented = true;
            // An element without pIsImplemented yields XML_ERR_NODE with the flag still true, and
            // passes. A missing element and a false answer are both reported as not found.
            if (IsImplemented(pName, &bImplemented) == XML_ERR_NOT_FOUND || !bImplemented) {
                return XML_ERR_NOT_FOUND;
            }
        }
        for (INode* pNode : m_nodes) {
            if (pNode->GetName() == pName) {
                *ppNode = pNode;
                return 0;
            }
        }
        XMLElement* pElement = FindElement(pName);
        if (pElement == nullptr) {
            return XML_ERR_NOT_FOUND;
        }
        m_nBudget = kNodeBudget;
        INode* pNode = nullptr;
        try {
            if (KindIs(pElement, "Integer") || KindIs(pElement, "Boolean"))
                pNode = new CInteger(*this, pElement);
            else if (KindIs(pElement, "Enumeration"))
                pNode = new CEnumeration(*this, pElement);
            else if (KindIs(pElement, "Command"))
                pNode = new CCommand(*this, pElement);
            else if (KindIs(pElement, "StringReg") || KindIs(pElement, "StructReg") || KindIs(pElement, "IntReg") ||
                     KindIs(pElement, "MaskedIntReg"))
                pNode = new CRegister(*this, pElement);
            else if (KindIs(pElement, "IntSwissKnife"))
                pNode = new CIntSwissKnife(*this, pElement);
            else
                return XML_ERR_NOT_SUPPORTED;
            m_nodes.push_back(pNode);
        } catch (const std::bad_alloc&) {
            // pNode is null if a constructor threw and set if push_back did, so this frees just
            // the node that the list did not take.
            delete pNode;
            return XML_ERR_NODE;
        }
        *ppNode = pNode;
        return 0;
    }

private:
    void ClearNodes() {
        for (INode* pNode : m_nodes) {
            delete pNode;
        }
        m_nodes.clear();
    }

    IPort* m_pPort;
    tinyxml2::XMLDocument* m_pDocument = nullptr;
    XMLElement* m_pRoot = nullptr;
    std::vector<INode*> m_nodes;
    int m_nDepth = 0;
    int m_nBudget = kNodeBudget;
};

// A failed allocation leaves m_pImp null, which the public methods report as XML_ERR_NO_PARSER.
XmlParser::XmlParser(IPort* pPort) : m_pImp(new (std::nothrow) CXmlParserImp(pPort)) { SetSafeCErrorLogHook(); }

XmlParser::~XmlParser() { delete m_pImp; }

int32_t XmlParser::LoadXml(const void* pData, size_t nSize) {
    return m_pImp ? m_pImp->Load(pData, nSize) : XML_ERR_NO_PARSER;
}

int32_t XmlParser::LoadZipXml(const void* pData, size_t nSize) {
    if (m_pImp == nullptr) {
        return XML_ERR_NO_PARSER;
    }
    // The zip reader takes a 32-bit length, so a larger block is refused before the cast could cut
    // it.
    if (pData == nullptr || nSize == 0 || nSize > 0xFFFFFFFFu) {
        return XML_ERR_ARGUMENT;
    }
    HZIP hZip = ZipOpenMemory(pData, static_cast<uint32_t>(nSize), nullptr);
    if (hZip == nullptr) {
        return XML_ERR_ZIP;
    }
    ZIP_ITEM item;
    if (ZipGetItem(hZip, 0, &item) != ZR_OK) {
        ZipClose(hZip);
        return XML_ERR_ZIP;
    }
    // The item holds its size as a signed 32-bit number. A size of 3 GiB is negative there, turns
    // back into 3 GiB here and fails the 64 MiB limit, reported as XML_ERR_NO_MEMORY.
    const uint32_t nUnpacked = static_cast<uint32_t>(item.unc_size);
    char* pBuffer = nUnpacked <= kLargestDescription ? new (std::nothrow) char[nUnpacked + 1]() : nullptr;
    if (pBuffer == nullptr) {
        ZipClose(hZip);
        return XML_ERR_NO_MEMORY;
    }
    const uint32_t nResult = ZipUnzipItem(hZip, 0, pBuffer, nUnpacked);
    ZipClose(hZip);
    int32_t nStatus = XML_ERR_ZIP;
    // Results other than ZR_OK, ZR_MORE included, keep XML_ERR_ZIP, so a partly unpacked
    // description is not parsed.
    if (nResult == ZR_OK) {
        nStatus = m_pImp->Load(pBuffer, nUnpacked);
    }
    // tinyxml2 parses its own copy of the text, so the buffer can go right after the load.
    delete[] pBuffer;
    return nStatus;
}

namespace {
// Duplicated values resolve to the earliest entry. The pointer leads into the enumeration's own
// list and lives no longer than that node.
const CEnumEntry* FindEntry(const CEnumeration& enumeration, int64_t nValue) {
    for (const CEnumEntry& entry : enumeration.GetEntries()) {
        if (entry.GetEntryValue() == nValue) {
            return &entry;
        }
    }
    return nullptr;
}
}  // namespace

int32_t XmlParser::GetEnumeration(const char* pName, bool bCheckImplemented, CEnumeration** ppEnumeration) {
    INode* pNode = nullptr;
    const int32_t nStatus = m_pImp->GetNode(pName, bCheckImplemented, &pNode);
    if (nStatus != 0) {
        return nStatus;
    }
    // Of the nodes GetNode builds, only CEnumeration reports 10, which makes the downcast valid.
    // It must remain a static_cast: INode is the second base, so the address can shift.
    if (pNode->GetType() != 10) {
        return XML_ERR_NODE;
    }
    *ppEnumeration = static_cast<CEnumeration*>(pNode);
    return 0;
}

int32_t XmlParser::GetEnumValue(const char* pName, char* pText, size_t nTextSize, int64_t* pValue,
                                uint32_t* pnEntryCount, bool bCheckImplemented) {
    if (m_pImp == nullptr) {
        return XML_ERR_NO_PARSER;
    }
    if (pName == nullptr || pName[0] == '\0' || pValue == nullptr) {
        return XML_ERR_ARGUMENT;
    }
    *pValue = 0;
    CEnumeration* pEnumeration = nullptr;
    const int32_t nStatus = GetEnumeration(pName, bCheckImplemented, &pEnumeration);
    if (nStatus != 0) {
        return nStatus;
    }
    const int64_t nValue = pEnumeration->GetValue();
    if (pText != nullptr) {
        // A value has to be listed only when its name is wanted; with a null pText an unlisted
        // value is returned as it is. On failure *pValue stays 0 and the count is untouched.
        const CEnumEntry* pMatch = FindEntry(*pEnumeration, nValue);
        if (pMatch == nullptr) {
            return XML_ERR_NO_ENTRY;
        }
        const std::string entryName = pMatch->GetName();
        // The terminator needs room too: a name of 5 characters needs an nTextSize of 6.
        if (entryName.size() + 1 > nTextSize) {
            return XML_ERR_TEXT_TOO_SMALL;
        }
        memcpy(pText, entryName.c_str(), entryName.size() + 1);
    }
    if (pnEntryCount != nullptr) {
        *pnEntryCount = static_cast<uint32_t>(pEnumeration->GetEntries().size());
    }
    *pValue = nValue;
    return 0;
}

int32_t XmlParser::SetEnumValue(const char* pName, int64_t nValue, bool bCheckImplemented) {
    if (m_pImp == nullptr) {
        return XML_ERR_NO_PARSER;
    }
    if (pName == nullptr || pName[0] == '\0') {
        return XML_ERR_ARGUMENT;
    }
    // Checked here and switched off in the call below, so the check runs once. A missing element
    // passes this step and is reported by GetEnumeration.
    if (bCheckImplemented) {
        bool bImplemented = true;
        if (m_pImp->IsImplemented(pName, &bImplemented) == 0 && !bImplemented) {
            return XML_ERR_NOT_FOUND;
        }
    }
    CEnumeration* pEnumeration = nullptr;
    const int32_t nStatus = GetEnumeration(pName, false, &pEnumeration);
    if (nStatus != 0) {
        return nStatus;
    }
    // Comparing with the entries first keeps an unlisted value from being written.
    return FindEntry(*pEnumeration, nValue) != nullptr ? pEnumeration->SetValue(nValue) : XML_ERR_NOT_AN_ENTRY;
}
