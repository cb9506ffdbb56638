// The node objects of the register description's node map, built on demand from its elements.
#pragma once

#include <tinyxml2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

const int32_t XML_ERR_NO_VALUE = -80001;
const int32_t XML_ERR_NO_PARSER = -80002;
const int32_t XML_ERR_NOT_SUPPORTED = -80003;
const int32_t XML_ERR_NOT_WRITABLE = -80005;
const int32_t XML_ERR_ARGUMENT = -80009;
const int32_t XML_ERR_TEXT_TOO_SMALL = -80016;
const int32_t XML_ERR_NOT_AN_ENTRY = -80019;
const int32_t XML_ERR_NO_MEMORY = -80021;
const int32_t XML_ERR_PARSE = -80023;
const int32_t XML_ERR_ZIP = -80024;
const int32_t XML_ERR_NODE = -80025;
const int32_t XML_ERR_NO_ENTRY = -80026;
const int32_t XML_ERR_NOT_FOUND = -80027;

// The register port through which nodes read and write.
class IPort {
public:
    virtual ~IPort() = default;
    virtual int32_t Read(uint64_t nAddress, void* pBuffer, uint64_t nLength) = 0;
    virtual int32_t Write(uint64_t nAddress, const void* pBuffer, uint64_t nLength) = 0;
};

class IValue;

// What the nodes need of the parser: the root, the port and building a node for a reference.
class CNodeBuilder {
public:
    virtual ~CNodeBuilder() = default;
    virtual IPort* GetPort() const = 0;
    virtual tinyxml2::XMLElement* FindElement(const char* pName) const = 0;
    // The value node for a reference text, or null (unknown target or construction refused).
    virtual std::unique_ptr<IValue> BuildReference(const char* pReference) = 0;
};

struct REGISTER_INFO {
    int32_t nEndianness;
    bool bSigned;
    uint64_t nLength;
    uint64_t nAddress;
};

class INode {
public:
    explicit INode(tinyxml2::XMLElement* pElement) : m_pElement(pElement) {}
    virtual ~INode() = default;
    virtual std::string GetName() const;
    virtual int32_t GetType() const { return 0; }

protected:
    tinyxml2::XMLElement* m_pElement;
};

class IValue {
public:
    explicit IValue(IPort* pPort) : m_pPort(pPort) {}
    virtual int64_t GetValue() { return 0; }
    virtual int32_t SetValue(int64_t) { return XML_ERR_NO_VALUE; }
    virtual uint64_t GetAddress() { return 0; }
    virtual int32_t GetRegisterInfo(REGISTER_INFO*) { return XML_ERR_NO_VALUE; }
    virtual ~IValue() = default;

protected:
    IPort* m_pPort;
};

class CRegister : public INode, public IValue {
public:
    CRegister(CNodeBuilder& builder, tinyxml2::XMLElement* pElement);
    int32_t GetType() const override { return 8; }
    int64_t GetValue() override;
    int32_t SetValue(int64_t nValue) override;
    uint64_t GetAddress() override;
    int32_t GetRegisterInfo(REGISTER_INFO* pInfo) override;

protected:
    uint64_t RegisterLength();
    uint64_t ReadRaw(bool* pbRead);

    uint64_t m_nAddress = 0;
    std::vector<std::unique_ptr<IValue>> m_addressNodes;
    uint64_t m_nLength = 0;
    std::unique_ptr<IValue> m_lengthNode;
    bool m_bSigned = false;
    bool m_bLittleEndian = false;
    int32_t m_nAccessMode = 0;
};

class CMaskedIntReg : public CRegister {
public:
    CMaskedIntReg(CNodeBuilder& builder, tinyxml2::XMLElement* pElement);
    int32_t GetType() const override { return 13; }
    int64_t GetValue() override;
    int32_t SetValue(int64_t nValue) override;

protected:
    void SetBits(tinyxml2::XMLElement* pSource);

    uint32_t m_nLsb = 0;
    uint32_t m_nMsb = 0;
    uint64_t m_nMask = 0;
    uint64_t m_nSignBit = 0;
    uint64_t m_nExtension = 0;
};

class CStructReg : public CMaskedIntReg {
public:
    CStructReg(CNodeBuilder& builder, tinyxml2::XMLElement* pElement, const char* pEntryName);
    virtual int32_t GetBit() const { return m_nBit; }

private:
    int32_t m_nBit = 0;
};

// The value of an Integer or an Enumeration: its "pValue" node, else the number in its own
// "Value" element.
class CValueSource {
public:
    CValueSource(CNodeBuilder& builder, tinyxml2::XMLElement* pElement);
    bool HasSource() const { return m_node != nullptr || m_pElement != nullptr; }
    IValue* GetNode() const { return m_node.get(); }
    int64_t Get() const;
    // Writes through the node or into the element's text; nNone when there is neither.
    int32_t Set(int64_t nValue, int32_t nNone);
    uint64_t GetAddress() const;
    int32_t GetRegisterInfo(REGISTER_INFO* pInfo) const;

private:
    std::unique_ptr<IValue> m_node;
    tinyxml2::XMLElement* m_pElement = nullptr;
};

// A value node whose address and register are those of the register behind its "pValue".
class CSourcedValue : public IValue {
public:
    CSourcedValue(CNodeBuilder& builder, tinyxml2::XMLElement* pElement);
    uint64_t GetAddress() override { return m_source.GetAddress(); }
    int32_t GetRegisterInfo(REGISTER_INFO* pInfo) override { return m_source.GetRegisterInfo(pInfo); }

protected:
    CValueSource m_source;
};

class CInteger : public CSourcedValue, public INode {
public:
    CInteger(CNodeBuilder& builder, tinyxml2::XMLElement* pElement);
    int32_t GetType() const override { return 3; }
    int64_t GetValue() override;
    int32_t SetValue(int64_t nValue) override;

protected:
    std::unique_ptr<IValue> m_indexNode;
    std::vector<std::pair<int32_t, std::unique_ptr<IValue>>> m_indexedNodes;
    std::unique_ptr<IValue> m_defaultNode;
    std::vector<std::pair<int32_t, int32_t>> m_indexedValues;
    int32_t m_nValueDefault = 0;
};

// Formula nodes: constants and variables entered by name before each evaluation.
class CIntSwissKnife : public CInteger {
public:
    CIntSwissKnife(CNodeBuilder& builder, tinyxml2::XMLElement* pElement);
    int64_t GetValue() override;

protected:
    bool Evaluate(const std::string& formula, const char* pExtraName, int64_t nExtraValue, int64_t* pResult);

    std::map<std::string, int64_t> m_constants;
    std::map<std::string, std::unique_ptr<IValue>> m_variables;
    std::string m_formula;
};

class CIntCovnerter : public CIntSwissKnife {
public:
    CIntCovnerter(CNodeBuilder& builder, tinyxml2::XMLElement* pElement);
    int64_t GetValue() override;
    int32_t SetValue(int64_t nValue) override;

private:
    std::string m_formulaTo;
    std::string m_formulaFrom;
};

class CEnumEntry : public INode {
public:
    explicit CEnumEntry(tinyxml2::XMLElement* pElement);
    int64_t GetEntryValue() const { return m_nValue; }

private:
    int64_t m_nValue = 0;
};

class CEnumeration : public CSourcedValue, public INode {
public:
    CEnumeration(CNodeBuilder& builder, tinyxml2::XMLElement* pElement);
    int32_t GetType() const override { return 10; }
    int64_t GetValue() override;
    int32_t SetValue(int64_t nValue) override;
    const std::vector<CEnumEntry>& GetEntries() const { return m_entries; }

private:
    std::vector<CEnumEntry> m_entries;
};

class CCommand : public INode {
public:
    CCommand(CNodeBuilder& builder, tinyxml2::XMLElement* pElement);
    int32_t GetType() const override { return 5; }
    virtual int32_t Execute();

private:
    std::unique_ptr<CRegister> m_registerNode;
    std::unique_ptr<CInteger> m_commandValueNode;
};

// The 64-bit number of an element's text (decimal or 0x hexadecimal), 0 when it has none.
int64_t ElementNumber(const tinyxml2::XMLElement* pElement);
