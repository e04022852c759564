#include "Document.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Escapes.h"
#include "Members.h"

namespace {

// The member lists (Members.h) as JSON text, into an inline buffer; with an out,
// what is made goes there behind each entry.
class JsonWriter {
public:
    explicit JsonWriter(DocumentOut* out = nullptr) : out_(out) {}

    // The parts of a command block, made while the entry's texts are.
    class PartList;

    template <size_t N>
    void Text(const char (&name)[N], const char* value)
    {
        Name(name);
        JsonTextValue(text_, name, value);
    }
    template <size_t N>
    void TextOrNull(const char (&name)[N], const char* value)
    {
        Name(name);
        if (value != nullptr)
            JsonTextValue(text_, name, value);
        else
            AppendLiteral(text_, "null");
    }
    template <size_t N>
    void Number(const char (&name)[N], uint32_t value)
    {
        Name(name);
        AppendDecimal(text_, value);
    }
    template <size_t N>
    void Integer(const char (&name)[N], int32_t value)
    {
        Name(name);
        AppendDecimal(text_, value);
    }
    template <size_t N>
    void NumberOrNull(const char (&name)[N], bool has, uint32_t value)
    {
        Name(name);
        if (has)
            AppendDecimal(text_, value);
        else
            AppendLiteral(text_, "null");
    }
    template <size_t N>
    void Bool(const char (&name)[N], bool value)
    {
        Name(name);
        text_ += value ? "true" : "false";
    }
    template <size_t N>
    void Null(const char (&name)[N])
    {
        Name(name);
        AppendLiteral(text_, "null");
    }
    template <size_t N>
    void Clock(const char (&name)[N], uint32_t timeMs)
    {
        // Digits and colons: no escaping.
        Name(name);
        text_ += '"';
        AppendGameTime(text_, timeMs);
        text_ += '"';
    }
    template <size_t N, typename Members>
    void Object(const char (&name)[N], Members members)
    {
        Name(name);
        Open(members);
    }
    template <size_t N, typename Items, typename Members>
    void Array(const char (&name)[N], const Items& items, Members members)
    {
        Name(name);
        text_ += '[';
        bool any = false;
        for (const auto& item : items) {
            if (any)
                text_ += ',';
            any = true;
            Open([&] { members(item); });
        }
        text_ += ']';
        first_ = false;
    }
    template <size_t N>
    void Numbers(const char (&name)[N], const std::vector<uint32_t>& values)
    {
        Name(name);
        text_ += '[';
        for (size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                text_ += ',';
            AppendDecimal(text_, values[i]);
        }
        text_ += ']';
    }
    template <size_t N>
    void Strings(const char (&name)[N], const std::vector<std::string>& values)
    {
        Name(name);
        text_ += '[';
        for (size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                text_ += ',';
            AppendJsonString(text_, values[i].c_str());
        }
        text_ += ']';
    }
    // Each entry goes out when it is made, so that the whole list is never held.
    template <size_t N, typename Members>
    void Entries(const char (&name)[N], int count, Members members)
    {
        Name(name);
        text_ += '[';
        for (int row = 0; row < count; ++row) {
            if (row > 0)
                text_ += ',';
            Open([&] { members(row); });
            Hand();
        }
        text_ += ']';
    }
    template <size_t N>
    void Parts(const char (&name)[N], const PartList& parts);
    // A member named by the map's data: the name escaped as a text.
    void DataText(const std::string& name, const char* value, bool withBytes)
    {
        DataName(name);
        if (withBytes)
            JsonTextValue(text_, name.c_str(), value);
        else
            AppendJsonString(text_, value);
    }
    void DataNumber(const std::string& name, const std::string& digits)
    {
        DataName(name);
        text_.append(digits.data(), digits.size());
    }
    template <typename Members>
    void DataObject(const std::string& name, Members members)
    {
        DataName(name);
        Open(members);
    }

    // The members of the top object.
    template <typename Members>
    void Whole(Members members)
    {
        Open(members);
        text_ += '\n';
        Hand();
    }

private:
    // `"name":`, behind a comma where a member stands before it.
    template <size_t N>
    void Name(const char (&name)[N])
    {
        const size_t comma = first_ ? 0 : 1;
        first_ = false;
        char* at = text_.Extend(comma + N + 2);
        at[0] = ',';
        at += comma;
        at[0] = '"';
        memcpy(at + 1, name, N - 1);
        at[N] = '"';
        at[N + 1] = ':';
    }
    void DataName(const std::string& name)
    {
        if (!first_)
            text_ += ',';
        first_ = false;
        AppendJsonString(text_, name.c_str());
        text_ += ':';
    }
    template <typename Members>
    void Open(Members members)
    {
        text_ += '{';
        first_ = true;
        members();
        text_ += '}';
        first_ = false;
    }
    JsonWriter& PartsWriter()
    {
        if (parts_ == nullptr)
            parts_.reset(new JsonWriter);
        parts_->text_.clear();
        return *parts_;
    }
    // What is made goes to the out, which may take it away.
    void Hand()
    {
        if (out_ == nullptr)
            return;
        out_->Buffer().append(text_.data(), text_.size());
        text_.clear();
        out_->Flow();
    }

    // Held here, not behind a reference: a byte written could be any object to the
    // compiler, which would then load the buffer's place again at each one.
    InlineText text_;
    DocumentOut* out_;
    bool first_ = true;
    std::unique_ptr<JsonWriter> parts_;  // the writer of an entry's parts, kept from entry to entry
};

class JsonWriter::PartList {
public:
    PartList(JsonWriter& entry, std::string& raw) : writer_(entry.PartsWriter()), raw_(raw) {}
    static void Sink(const ActionPart& part, void* context)
    {
        PartList& list = *static_cast<PartList*>(context);
        JsonWriter& writer = list.writer_;
        if (list.any_)
            writer.text_ += ',';
        list.any_ = true;
        writer.Open([&] { members::Part(writer, part, list.raw_); });
    }

private:
    friend class JsonWriter;
    JsonWriter& writer_;
    std::string& raw_;
    bool any_ = false;
};

template <size_t N>
void JsonWriter::Parts(const char (&name)[N], const PartList& parts)
{
    Name(name);
    text_ += '[';
    text_.append(parts.writer_.text_.data(), parts.writer_.text_.size());
    text_ += ']';
}

}  // namespace

void WriteJsonDocument(DocumentOut& out, const Replay& replay, const char* path, const ViewOptions& options)
{
    JsonWriter writer(&out);
    writer.Whole([&] { members::Game(writer, replay, path, options.withActions); });
}
