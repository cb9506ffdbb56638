/*
 * Turns the elements of an XML register description into nodes whose values can be read and
 * written. Constructors resolve the names in their child elements through the CNodeBuilder, so a
 * node owns the nodes it depends on. GetValue and SetValue then walk down that tree until a
 * CRegister talks to the port, or a literal in the XML ends the walk. Bit fields, indexed choices,
 * formulas and commands are layers over this. Register values are not cached, so reading a node
 * again reads the port again.
 */
#include "XmlParser/XmlNodes.h"

#include "MathParser/Int64MathParser.h"

#include <cstdlib>
#include <cstring>

using tinyxml2::XMLElement;

namespace {
// Gives null alike for a missing parent, child or text, so callers need a single test. The text
// belongs to the XML document.
const char* ChildText(const XMLElement* pElement, const char* pChild) {
    const XMLElement* pFound = pElement ? pElement->FirstChildElement(pChild) : nullptr;
    return pFound ? pFound->GetText() : nullptr;
}

// The raw value was loaded on a little-endian host, so only big-endian registers need a swap.
// Bytes 00 00 01 02 load as 0x02010000 and become 0x0102. The swap undoes itself, so reads and
// writes share it. Lengths other than 4 take the 64-bit path; callers admit only 4 and 8.
uint64_t SwapIfBig(uint64_t nValue, uint64_t nLength, bool bLittleEndian) {
    if (bLittleEndian) {
        return nValue;
    }
    return nLength == 4 ? __builtin_bswap32(static_cast<uint32_t>(nValue)) : __builtin_bswap64(nValue);
}

// Shifting a 64-bit value by 64 or more is undefined in C++, hence the test. BitsFrom(8) is
// 0xFFFFFFFFFFFFFF00.
uint64_t BitsFrom(uint32_t nBit) { return nBit >= 64 ? 0 : ~0ULL << nBit; }
}  // namespace

// A missing element or an empty one counts as 0, which lets constructors read optional children
// without checking.
int64_t ElementNumber(const XMLElement* pElement) {
    const char* pText = pElement ? pElement->GetText() : nullptr;
    if (pText == nullptr) {
        return 0;
    }
    // strtoull would skip blanks itself, but the sign and prefix tests below look at the first
    // character.
    while (*pText == ' ' || *pText == '\t' || *pText == '\r' || *pText == '\n') {
        ++pText;
    }
    const bool bNegative = *pText == '-';
    const char* pDigits = bNegative ? pText + 1 : pText;
    // The base is chosen by hand, so a leading zero does not mean octal: "010" is 10.
    const bool bHex = pDigits[0] == '0' && (pDigits[1] == 'x' || pDigits[1] == 'X');
    // Parsing the magnitude as unsigned keeps all 64 bits: 0xFFFFFFFFFFFFFFFF comes out as -1,
    // where a signed parse would stop at the largest positive value. "-0x10" gives magnitude 16
    // and then -16.
    const uint64_t nMagnitude = strtoull(bHex ? pDigits + 2 : pDigits, nullptr, bHex ? 16 : 10);
    return static_cast<int64_t>(bNegative ? 0 - nMagnitude : nMagnitude);
}

std::string INode::GetName() const {
    const char* pName = m_pElement ? m_pElement->Attribute("Name") : nullptr;
    return pName ? pName : "";
}

CRegister::CRegister(CNodeBuilder& builder, XMLElement* pElement) : INode(pElement), IValue(builder.GetPort()) {
    // The fixed address is only a base: GetAddress adds the value of each pAddress node to it.
    m_nAddress = static_cast<uint64_t>(ElementNumber(pElement->FirstChildElement("Address")));
    for (XMLElement* pChild = pElement->FirstChildElement("pAddress"); pChild;
         pChild = pChild->NextSiblingElement("pAddress")) {
        // A reference that yields no node is left out, so the loops over this list need no null
        // test.
        if (std::unique_ptr<IValue> node = builder.BuildReference(pChild->GetText())) {
            m_addressNodes.push_back(std::move(node));
        }
    }
    m_nLength = static_cast<uint64_t>(ElementNumber(pElement->FirstChildElement("Length")));
    if (const char* pLength = ChildText(pElement, "pLength")) {
        m_lengthNode = builder.BuildReference(pLength);
    }
    const char* pSign = ChildText(pElement, "Sign");
    m_bSigned = pSign != nullptr && strcmp(pSign, "Signed") == 0;
    const char* pEndianess = ChildText(pElement, "Endianess");
    // Anything but "LittleEndian", a missing element included, means big-endian.
    m_bLittleEndian = pEndianess != nullptr && strcmp(pEndianess, "LittleEndian") == 0;
    const char* pAccess = ChildText(pElement, "AccessMode");
    if (pAccess != nullptr) {
        // Bit 0 stands for readable and bit 1 for writable, so RW is 3. An unknown word gives 0,
        // which SetValue refuses; without the element the member keeps its default.
        m_nAccessMode = strcmp(pAccess, "RW") == 0   ? 3
                        : strcmp(pAccess, "RO") == 0 ? 1
                        : strcmp(pAccess, "WO") == 0 ? 2
                                                     : 0;
    }
}

// Length and pLength add up. The node is asked each time, so the length may change while the
// program runs.
uint64_t CRegister::RegisterLength() {
    return (m_lengthNode ? static_cast<uint64_t>(m_lengthNode->GetValue()) : 0) + m_nLength;
}

// Worked out anew for each access, since the nodes may themselves read registers. A base of 0x1000
// and a node value of 0x20 give 0x1020.
uint64_t CRegister::GetAddress() {
    uint64_t nAddress = m_nAddress;
    for (const std::unique_ptr<IValue>& node : m_addressNodes) {
        nAddress += static_cast<uint64_t>(node->GetValue());
    }
    return nAddress;
}

uint64_t CRegister::ReadRaw(bool* pbRead) {
    *pbRead = false;
    const uint64_t nLength = RegisterLength();
    // The value is held in 8 bytes, so a longer register would overrun it.
    if ((nLength != 4 && nLength != 8) || m_pPort == nullptr) {
        return 0;
    }
    // Must start at zero: a 4-byte read fills only half of it.
    uint64_t nValue = 0;
    if (m_pPort->Read(GetAddress(), &nValue, nLength) != 0) {
        return 0;
    }
    *pbRead = true;
    return SwapIfBig(nValue, nLength, m_bLittleEndian);
}

// A failed read shows up as 0; code that must tell the two apart uses the flag of ReadRaw.
int64_t CRegister::GetValue() {
    bool bRead = false;
    return static_cast<int64_t>(ReadRaw(&bRead));
}

int32_t CRegister::SetValue(int64_t nValue) {
    // Tested before the length, so a read-only register is refused without evaluating its length
    // or address nodes.
    if ((m_nAccessMode & 2) == 0 || m_pPort == nullptr) {
        return XML_ERR_NOT_WRITABLE;
    }
    const uint64_t nLength = RegisterLength();
    if (nLength != 4 && nLength != 8) {
        return XML_ERR_ARGUMENT;
    }
    const uint64_t nRaw = SwapIfBig(static_cast<uint64_t>(nValue), nLength, m_bLittleEndian);
    return m_pPort->Write(GetAddress(), &nRaw, nLength);
}

// Length and address are evaluated at the time of the call, which can itself cause port reads
// through their nodes.
int32_t CRegister::GetRegisterInfo(REGISTER_INFO* pInfo) {
    if (pInfo == nullptr) {
        return XML_ERR_NO_VALUE;
    }
    pInfo->nEndianness = m_bLittleEndian ? 0 : 1;
    pInfo->bSigned = m_bSigned;
    pInfo->nLength = RegisterLength();
    pInfo->nAddress = GetAddress();
    return 0;
}

CMaskedIntReg::CMaskedIntReg(CNodeBuilder& builder, XMLElement* pElement) : CRegister(builder, pElement) {
    SetBits(pElement);
}

// Needs the byte order and length that the CRegister constructor has already set. CStructReg calls
// it a second time for its entry, replacing the first result.
void CMaskedIntReg::SetBits(XMLElement* pSource) {
    if (XMLElement* pBit = pSource->FirstChildElement("Bit")) {
        m_nLsb = m_nMsb = static_cast<uint32_t>(ElementNumber(pBit));
    } else {
        m_nLsb = static_cast<uint32_t>(ElementNumber(pSource->FirstChildElement("LSB")));
        m_nMsb = static_cast<uint32_t>(ElementNumber(pSource->FirstChildElement("MSB")));
    }
    // Big-endian descriptions count bits from the top. In a 4-byte register nTop is 31, so LSB 31
    // and MSB 24 become bits 0 and 7.
    if (!m_bLittleEndian) {
        const uint32_t nTop = static_cast<uint32_t>(8 * m_nLength - 1);
        m_nLsb = nTop - m_nLsb;
        m_nMsb = nTop - m_nMsb;
    }
    // Keeps the bits from LSB up to and including MSB: for 0 and 7 that is 0xFF. MSB 63 works too,
    // as BitsFrom(64) is 0. A reversed range gives an empty mask.
    m_nMask = m_nMsb < m_nLsb ? 0 : BitsFrom(m_nLsb) & ~BitsFrom(m_nMsb + 1);
    const uint32_t nWidth = m_nMsb < m_nLsb ? 0 : m_nMsb - m_nLsb + 1;
    // Sign bit and extension refer to the field after it is shifted down to bit 0. A width of 8
    // gives 0x80 and 0xFFFFFFFFFFFFFF00; a 64-bit field needs no extension.
    m_nSignBit = nWidth == 0 || nWidth > 64 ? 0 : 1ULL << (nWidth - 1);
    m_nExtension = nWidth == 0 || nWidth >= 64 ? 0 : BitsFrom(nWidth);
}

int64_t CMaskedIntReg::GetValue() {
    bool bRead = false;
    const uint64_t nRaw = ReadRaw(&bRead);
    uint64_t nValue = m_nLsb >= 64 ? 0 : (nRaw & m_nMask) >> m_nLsb;
    // A signed 8-bit field holding 0xF0 has its sign bit set, so the upper bits are filled and the
    // result is -16.
    if (m_bSigned && (nValue & m_nSignBit) != 0) {
        nValue |= m_nExtension;
    }
    return static_cast<int64_t>(nValue);
}

int32_t CMaskedIntReg::SetValue(int64_t nValue) {
    bool bRead = false;
    const uint64_t nOld = ReadRaw(&bRead);
    const uint64_t nShifted = m_nLsb >= 64 ? 0 : static_cast<uint64_t>(nValue) << m_nLsb;
    // Only the masked bits come from nValue; the others go back as they were read. Writing 0x55 to
    // bits 8 to 15 of 0x11223344 sends 0x11225544.
    return CRegister::SetValue(static_cast<int64_t>((nShifted & m_nMask) | (nOld & ~m_nMask)));
}

// Stands for one named entry of a shared register. Address, length and access mode come from the
// enclosing element, bits and sign from the entry. If no entry has the name, the bits of the
// enclosing element stay in force.
CStructReg::CStructReg(CNodeBuilder& builder, XMLElement* pElement, const char* pEntryName)
    : CMaskedIntReg(builder, pElement) {
    for (XMLElement* pEntry = pElement->FirstChildElement("StructEntry"); pEntry;
         pEntry = pEntry->NextSiblingElement("StructEntry")) {
        const char* pName = pEntry->Attribute("Name");
        if (pName != nullptr && pEntryName != nullptr && strcmp(pName, pEntryName) == 0) {
            SetBits(pEntry);
            m_nBit = static_cast<int32_t>(ElementNumber(pEntry->FirstChildElement("Bit")));
            const char* pSign = ChildText(pEntry, "Sign");
            // The entry's own sign replaces the enclosing one, so an entry without a Sign element
            // is unsigned.
            m_bSigned = pSign != nullptr && strcmp(pSign, "Signed") == 0;
            break;
        }
    }
}

CValueSource::CValueSource(CNodeBuilder& builder, XMLElement* pElement)
    : m_pElement(pElement->FirstChildElement("Value")) {
    if (const char* pValue = ChildText(pElement, "pValue")) {
        m_node = builder.BuildReference(pValue);
    }
}

// A pValue node takes precedence over a literal Value. The literal is parsed from the element each
// time, so it reflects earlier calls of Set.
int64_t CValueSource::Get() const { return m_node ? m_node->GetValue() : ElementNumber(m_pElement); }

// nNone is the code to return when there is neither node nor literal, which lets each owner report
// its own error.
int32_t CValueSource::Set(int64_t nValue, int32_t nNone) {
    if (m_node) {
        return m_node->SetValue(nValue);
    }
    if (m_pElement == nullptr) {
        return nNone;
    }
    // Stores the number in the XML document in memory, so another node that reads the same element
    // sees it too.
    m_pElement->SetText(static_cast<int64_t>(nValue));
    return 0;
}

// A literal has no register behind it and reports address 0.
uint64_t CValueSource::GetAddress() const { return m_node ? m_node->GetAddress() : 0; }

int32_t CValueSource::GetRegisterInfo(REGISTER_INFO* pInfo) const {
    return m_node && pInfo ? m_node->GetRegisterInfo(pInfo) : XML_ERR_NO_VALUE;
}

CSourcedValue::CSourcedValue(CNodeBuilder& builder, XMLElement* pElement)
    : IValue(builder.GetPort()), m_source(builder, pElement) {}

CInteger::CInteger(CNodeBuilder& builder, XMLElement* pElement) : CSourcedValue(builder, pElement), INode(pElement) {
    if (const char* pIndex = ChildText(pElement, "pIndex")) {
        m_indexNode = builder.BuildReference(pIndex);
    }
    for (XMLElement* pChild = pElement->FirstChildElement("pValueIndexed"); pChild;
         pChild = pChild->NextSiblingElement("pValueIndexed")) {
        if (std::unique_ptr<IValue> node = builder.BuildReference(pChild->GetText())) {
            // tinyxml2 gives 0 for a missing Index attribute, so such an entry answers to index 0.
            m_indexedNodes.emplace_back(pChild->IntAttribute("Index"), std::move(node));
        }
    }
    if (const char* pDefault = ChildText(pElement, "pValueDefault")) {
        m_defaultNode = builder.BuildReference(pDefault);
    }
    for (XMLElement* pChild = pElement->FirstChildElement("ValueIndexed"); pChild;
         pChild = pChild->NextSiblingElement("ValueIndexed")) {
        m_indexedValues.emplace_back(pChild->IntAttribute("Index"), static_cast<int32_t>(ElementNumber(pChild)));
    }
    m_nValueDefault = static_cast<int32_t>(ElementNumber(pElement->FirstChildElement("ValueDefault")));
}

int64_t CInteger::GetValue() {
    // A direct source wins, and the index is then not evaluated at all.
    if (m_source.HasSource()) {
        return m_source.Get();
    }
    if (!m_indexNode) {
        return XML_ERR_NOT_SUPPORTED;
    }
    const int32_t nIndex = static_cast<int32_t>(m_indexNode->GetValue());
    // The first match counts, and nodes are searched before literals: if both lists hold index 2,
    // the node supplies the value. With no match, pValueDefault comes before ValueDefault.
    for (const auto& entry : m_indexedNodes) {
        if (entry.first == nIndex) {
            return entry.second->GetValue();
        }
    }
    for (const auto& entry : m_indexedValues) {
        if (entry.first == nIndex) {
            return entry.second;
        }
    }
    return m_defaultNode ? m_defaultNode->GetValue() : m_nValueDefault;
}

// Writing goes to the direct source only; an integer chosen by index reports
// XML_ERR_NOT_SUPPORTED.
int32_t CInteger::SetValue(int64_t nValue) { return m_source.Set(nValue, XML_ERR_NOT_SUPPORTED); }

CIntSwissKnife::CIntSwissKnife(CNodeBuilder& builder, XMLElement* pElement) : CInteger(builder, pElement) {
    for (XMLElement* pChild = pElement->FirstChildElement("Constant"); pChild;
         pChild = pChild->NextSiblingElement("Constant")) {
        if (const char* pName = pChild->Attribute("Name")) {
            // emplace keeps the first constant when a name occurs twice.
            m_constants.emplace(pName, ElementNumber(pChild));
        }
    }
    for (XMLElement* pChild = pElement->FirstChildElement("pVariable"); pChild;
         pChild = pChild->NextSiblingElement("pVariable")) {
        const char* pName = pChild->Attribute("Name");
        // The first variable of a name wins. Testing before BuildReference avoids building a node
        // that would be thrown away.
        if (pName == nullptr || m_variables.count(pName) != 0) {
            continue;
        }
        if (std::unique_ptr<IValue> node = builder.BuildReference(pChild->GetText())) {
            m_variables.emplace(pName, std::move(node));
        }
    }
    const char* pFormula = ChildText(pElement, "Formula");
    m_formula = pFormula ? pFormula : "";
}

// Fills a new name table for each call, so a formula works on current values. pExtraName adds one
// more name, which CIntCovnerter uses for its input.
bool CIntSwissKnife::Evaluate(const std::string& formula, const char* pExtraName, int64_t nExtraValue,
                              int64_t* pResult) {
    CStrMap names(sizeof(int64_t));
    for (const auto& constant : m_constants) {
        names.AddString(constant.first.c_str(), constant.first.size(), &constant.second);
    }
    for (const auto& variable : m_variables) {
        // Every variable is read on every evaluation, whether or not the formula mentions it, and
        // that can mean port traffic.
        const int64_t nValue = variable.second->GetValue();
        names.AddString(variable.first.c_str(), variable.first.size(), &nValue);
    }
    if (pExtraName != nullptr) {
        names.AddString(pExtraName, strlen(pExtraName), &nExtraValue);
    }
    CInt64MathParser parser(&names);
    // The parser returns null on success.
    return parser.Parse(formula.c_str(), pResult) == nullptr;
}

int64_t CIntSwissKnife::GetValue() {
    int64_t nResult = 0;
    return Evaluate(m_formula, nullptr, 0, &nResult) ? nResult : 0;
}

CIntCovnerter::CIntCovnerter(CNodeBuilder& builder, XMLElement* pElement) : CIntSwissKnife(builder, pElement) {
    const char* pTo = ChildText(pElement, "FormulaTo");
    const char* pFrom = ChildText(pElement, "FormulaFrom");
    m_formulaTo = pTo ? pTo : "";
    m_formulaFrom = pFrom ? pFrom : "";
}

// Reading runs FormulaFrom with the target's value under the name TO. With "TO*10" and a target of
// 5 the result is 50.
int64_t CIntCovnerter::GetValue() {
    IValue* pTarget = m_source.GetNode();
    if (pTarget == nullptr) {
        return 0;
    }
    int64_t nResult = 0;
    return Evaluate(m_formulaFrom, "TO", pTarget->GetValue(), &nResult) ? nResult : 0;
}

// The opposite direction: the caller's value enters FormulaTo as FROM, and the result goes to the
// target. With "FROM/10", writing 50 stores 5.
int32_t CIntCovnerter::SetValue(int64_t nValue) {
    IValue* pTarget = m_source.GetNode();
    if (pTarget == nullptr) {
        return XML_ERR_NO_PARSER;
    }
    int64_t nResult = 0;
    if (!Evaluate(m_formulaTo, "FROM", nValue, &nResult)) {
        nResult = 0;
    }
    return pTarget->SetValue(nResult);
}

CEnumEntry::CEnumEntry(XMLElement* pElement) : INode(pElement) {
    m_nValue = static_cast<int32_t>(ElementNumber(pElement->FirstChildElement("Value")));
}

CEnumeration::CEnumeration(CNodeBuilder& builder, XMLElement* pElement)
    : CSourcedValue(builder, pElement), INode(pElement) {
    for (XMLElement* pChild = pElement->FirstChildElement("EnumEntry"); pChild;
         pChild = pChild->NextSiblingElement("EnumEntry")) {
        m_entries.emplace_back(pChild);
    }
}

// Reads the bare number from the source; m_entries plays no part in reading or writing.
int64_t CEnumeration::GetValue() { return m_source.HasSource() ? m_source.Get() : XML_ERR_NO_VALUE; }

int32_t CEnumeration::SetValue(int64_t nValue) { return m_source.Set(nValue, XML_ERR_NO_VALUE); }

CCommand::CCommand(CNodeBuilder& builder, XMLElement* pElement) : INode(pElement) {
    if (XMLElement* pTarget = builder.FindElement(ChildText(pElement, "pValue"))) {
        // Built as a plain CRegister whatever kind of element is named, so a command writes the
        // whole register without a bit mask.
        m_registerNode = std::make_unique<CRegister>(builder, pTarget);
    }
    if (XMLElement* pTarget = builder.FindElement(ChildText(pElement, "pCommandValue"))) {
        m_commandValueNode = std::make_unique<CInteger>(builder, pTarget);
    }
}

int32_t CCommand::Execute() {
    if (!m_registerNode || !m_commandValueNode) {
        return 0;
    }
    // The command value is evaluated at each call. The access and length checks of
    // CRegister::SetValue apply, and its result is passed on.
    return m_registerNode->SetValue(m_commandValueNode->GetValue());
}
