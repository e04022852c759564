// The core as the Python package `vesmark` sees it: a load that gives a handle,
// the JSON document of --json from the command line's own writer, and one entry
// at a time for the lazy action sequence. The package (vesmark/__init__.py) makes
// the Python objects of them.
#include <pybind11/pybind11.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Load.h"
#include "Readings.h"
#include "Replay.h"
#include "TextRules.h"
#include "Document.h"
#include "Escapes.h"
#include "base/Diagnostics.h"
#include "base/Text.h"
#include "base/Unicode.h"
#include "names/BlockActions.h"
#include "names/EntryTexts.h"

namespace py = pybind11;

namespace {

// A load and what it reported. Read-only once made, so threads may share it.
struct Loaded {
    Replay replay;
    std::string file;  // the path as given, or the name given to loads()
    bool ok = false;
    std::string failure;  // what vesmark-cli says after the file name when !ok
    std::string diagnostics;
    bool ranUnlocked = false;  // whether the load ran without the GIL (for the tests)
};

// The core's diagnostics of one load, kept for the caller instead of going to the
// process's streams (a library must not write there).
class KeptDiagnostics {
public:
    KeptDiagnostics()
    {
        // The failure text tells a file that cannot be read, as the CLI's line does.
        sink_.fileProblemsTold = true;
        stream_ = open_memstream(&text_, &size_);
        if (stream_ != nullptr) {
            sink_.errors = stream_;
            sink_.notices = stream_;
        } else {
            sink_.quiet = true;
        }
    }
    ~KeptDiagnostics()
    {
        if (stream_ != nullptr)
            fclose(stream_);
        free(text_);
    }
    const DiagnosticSink* Sink() const { return &sink_; }
    std::string Take()
    {
        if (stream_ == nullptr)
            return std::string();
        fflush(stream_);
        return std::string(text_, size_);
    }

private:
    DiagnosticSink sink_;
    FILE* stream_ = nullptr;
    char* text_ = nullptr;
    size_t size_ = 0;
};

// The load itself runs without the GIL, so that threads load at once; nothing in
// it touches a Python object.
std::shared_ptr<Loaded> LoadFrom(const std::string& openPath, const std::string& file, bool lenient)
{
    auto loaded = std::make_shared<Loaded>();
    loaded->file = file;
    loaded->replay.rules = CliReadRules(false, lenient);
    py::gil_scoped_release unlocked;
    loaded->ranUnlocked = PyGILState_Check() == 0;
    KeptDiagnostics diagnostics;
    loaded->replay.diagnostics = diagnostics.Sink();
    loaded->ok = LoadShown(&loaded->replay, openPath.c_str(), &loaded->failure);
    loaded->replay.diagnostics = nullptr;
    loaded->diagnostics = diagnostics.Take();
    return loaded;
}

// A path holds no NUL: the file opened would be another than the one named.
void CheckNoNul(const std::string& text, const char* what)
{
    if (text.find('\0') != std::string::npos)
        throw py::value_error(std::string(what) + " holds a NUL byte");
}

std::shared_ptr<Loaded> Load(const std::string& path, bool lenient)
{
    CheckNoNul(path, "path");
    return LoadFrom(path, path, lenient);
}

// The bytes go into an anonymous memory file that the core opens by its /proc
// path, so they take the load's own way through the container reader.
std::shared_ptr<Loaded> Loads(const py::object& data, const std::string& name, bool lenient)
{
    CheckNoNul(name, "name");
    if (!PyObject_CheckBuffer(data.ptr()))
        throw py::type_error("loads() takes the replay's bytes (bytes, bytearray, memoryview)");
    // The bytes are read in memory order: only a contiguous buffer has them so.
    Py_buffer view;
    if (PyObject_GetBuffer(data.ptr(), &view, PyBUF_C_CONTIGUOUS) != 0) {
        PyErr_Clear();
        throw py::value_error("loads() takes a contiguous buffer");
    }
    struct Released {
        Py_buffer* view;
        ~Released() { PyBuffer_Release(view); }
    } released{&view};
    const char* bytes = static_cast<const char*>(view.buf);
    size_t size = static_cast<size_t>(view.len);
    struct MemoryFile {
        int fd = memfd_create("vesmark-replay", MFD_CLOEXEC);
        ~MemoryFile()
        {
            if (fd >= 0)
                close(fd);
        }
    } file;
    if (file.fd < 0) {
        PyErr_SetFromErrno(PyExc_OSError);
        throw py::error_already_set();
    }
    for (size_t done = 0; done < size;) {
        ssize_t wrote = write(file.fd, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            PyErr_SetFromErrno(PyExc_OSError);
            throw py::error_already_set();
        }
        done += static_cast<size_t>(wrote);
    }
    return LoadFrom("/proc/self/fd/" + std::to_string(file.fd), name, lenient);
}

// The document of --json for this load (with or without the actions), written by
// the command line's own writer.
py::str Json(const Loaded& loaded, bool withActions)
{
    std::string text;
    {
        py::gil_scoped_release unlocked;
        KeptText out;
        ViewOptions options;
        options.withActions = withActions;
        WriteJsonDocument(out, loaded.replay, loaded.file.c_str(), options);
        text.swap(out.Buffer());
    }
    return py::str(text);
}

// A text as the JSON writer gives it: its string written, then read back, so that
// an entry's texts follow the writer's rule for the game's bytes.
py::str Text(const char* bytes)
{
    std::string json;
    AppendJsonString(json, bytes);
    std::string text;
    text.reserve(json.size());
    for (size_t i = 1; i + 1 < json.size(); ++i) {
        char c = json[i];
        if (c != '\\') {
            text += c;
            continue;
        }
        c = json[++i];
        switch (c) {
        case 'b':
            text += '\b';
            break;
        case 'f':
            text += '\f';
            break;
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 't':
            text += '\t';
            break;
        case 'u': {
            uint32_t point = static_cast<uint32_t>(strtoul(json.substr(i + 1, 4).c_str(), nullptr, 16));
            i += 4;
            if (point >= 0xD800 && point <= 0xDBFF && json.compare(i + 1, 2, "\\u") == 0) {
                uint32_t low = static_cast<uint32_t>(strtoul(json.substr(i + 3, 4).c_str(), nullptr, 16));
                point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
                i += 6;
            }
            if (point < 0x80) {
                text += static_cast<char>(point);
            } else if (point < 0x800) {
                text += static_cast<char>(0xC0 | point >> 6);
                text += static_cast<char>(0x80 | (point & 0x3F));
            } else if (point < 0x10000) {
                text += static_cast<char>(0xE0 | point >> 12);
                text += static_cast<char>(0x80 | (point >> 6 & 0x3F));
                text += static_cast<char>(0x80 | (point & 0x3F));
            } else {
                text += static_cast<char>(0xF0 | point >> 18);
                text += static_cast<char>(0x80 | (point >> 12 & 0x3F));
                text += static_cast<char>(0x80 | (point >> 6 & 0x3F));
                text += static_cast<char>(0x80 | (point & 0x3F));
            }
            break;
        }
        default:  // '"', '\\', '/'
            text += c;
        }
    }
    return py::str(text);
}

// A member name made once and kept for the life of the process: entries are read
// by the million, and a new key string for each member of each would dominate.
PyObject* Key(const char* name)
{
    PyObject* key = PyUnicode_InternFromString(name);
    if (key == nullptr)
        throw py::error_already_set();
    return key;
}

void Set(py::dict& item, PyObject* key, const py::object& value)
{
    if (PyDict_SetItem(item.ptr(), key, value.ptr()) != 0)
        throw py::error_already_set();
}

// A text member as JsonText writes it: the text, and beside it the member of its
// bytes in hexadecimal when they are not valid UTF-8.
struct TextKey {
    PyObject* text;
    PyObject* bytes;
};

TextKey Keys(const char* name)
{
    return {Key(name), Key((std::string(name) + "Bytes").c_str())};
}

void SetText(py::dict& item, const TextKey& key, const char* value)
{
    Set(item, key.text, Text(value));
    size_t n = strlen(value);
    if (!IsValidUtf8(value, n))
        Set(item, key.bytes, py::str(HexBytes(value, n)));
}

// One action of a command block, with the members of its object in --json.
void AddPart(const ActionPart& part, void* context)
{
    static PyObject* const kActionId = Key("actionId");
    static const TextKey kAction = Keys("action");
    static PyObject* const kOrderId = Key("orderId");
    static const TextKey kOrder = Keys("order");
    static const TextKey kObject = Keys("object");
    static const TextKey kObjectName = Keys("objectName");
    static PyObject* const kX = Key("x");
    static PyObject* const kY = Key("y");
    static const TextKey kTarget = Keys("target");
    static const TextKey kText = Keys("text");
    static const TextKey kRaw = Keys("raw");
    py::list& parts = *static_cast<py::list*>(context);
    py::dict item;
    Set(item, kActionId, py::int_(part.actionId));
    SetText(item, kAction, part.action);
    if (part.hasOrder) {
        Set(item, kOrderId, py::int_(part.orderId));
        if (part.order != nullptr)
            SetText(item, kOrder, part.order);
    }
    if (part.hasObject) {
        char code[5];
        ObjectCodeText(part.object, code);
        SetText(item, kObject, code);
        if (part.objectName != nullptr)
            SetText(item, kObjectName, part.objectName);
    }
    if (part.hasPoint) {
        Set(item, kX, py::int_(part.x));
        Set(item, kY, py::int_(part.y));
    }
    if (part.hasTarget) {
        if (part.target == 0xFFFFFFFFu) {
            Set(item, kTarget.text, py::none());
        } else {
            char target[16];
            snprintf(target, sizeof target, "%X", static_cast<unsigned>(part.target));
            SetText(item, kTarget, target);
        }
    }
    if (part.text[0] != '\0')
        SetText(item, kText, part.text);
    if (part.rawLength > 0) {
        std::string raw;
        char hex[3];
        for (int32_t i = 0; i < part.rawLength; ++i) {
            snprintf(hex, sizeof hex, "%02x", part.raw[i]);
            raw += hex;
        }
        SetText(item, kRaw, raw.c_str());
    }
    parts.append(item);
}

// The entry at row as the object of the actions array of --json.
py::dict Entry(const Loaded& loaded, int row)
{
    static const TextKey kTime = Keys("time");
    static PyObject* const kTimeMs = Key("timeMs");
    static PyObject* const kPlayerId = Key("playerId");
    static const TextKey kPlayer = Keys("player");
    static PyObject* const kBlockType = Key("blockType");
    static PyObject* const kActionId = Key("actionId");
    static const TextKey kAction = Keys("action");
    static const TextKey kParameters = Keys("parameters");
    static PyObject* const kParts = Key("parts");
    const Replay& replay = loaded.replay;
    const ActionEntry& entry = replay.actions.entries[row];
    EntryText cell, name, parameters;
    py::dict item;
    SetText(item, kTime, ActionCellFullText(&replay, row, 0, &cell));
    Set(item, kTimeMs, py::int_(entry.timeMs));
    Set(item, kPlayerId, py::int_(entry.playerId));
    SetText(item, kPlayer, ActionCellFullText(&replay, row, 1, &cell));
    Set(item, kBlockType, py::int_(entry.blockType));
    Set(item, kActionId, py::int_(entry.actionId));
    // The entry is told once: its two texts and its parts.
    const bool ownLayout = replay.file != nullptr && ReadingOf(replay.file->format.range).ownLayout;
    const bool withParts = ownLayout && entry.blockType == 0x1F;
    py::list parts;
    PartTexts texts = {&name, &parameters, nullptr, nullptr};
    EntryTextsAndParts(&entry, &texts, withParts ? AddPart : nullptr, &parts);
    SetText(item, kAction, texts.name);
    SetText(item, kParameters, texts.parameters);
    if (withParts)
        Set(item, kParts, parts);
    return item;
}

}  // namespace

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The replay core behind the vesmark package.";

    py::class_<Loaded, std::shared_ptr<Loaded>>(m, "Loaded")
        .def_readonly("file", &Loaded::file)
        .def_readonly("ok", &Loaded::ok)
        .def_readonly("failure", &Loaded::failure)
        .def_readonly("diagnostics", &Loaded::diagnostics)
        .def_readonly("ran_unlocked", &Loaded::ranUnlocked)
        .def("json", &Json, py::arg("with_actions") = true)
        .def("count", [](const Loaded& loaded) { return loaded.replay.actions.count; })
        .def("entry", [](const Loaded& loaded, int row) {
            if (row < 0 || row >= loaded.replay.actions.count)
                throw py::index_error("action index out of range");
            return Entry(loaded, row);
        });

    m.def("load", &Load, py::arg("path"), py::arg("lenient") = false);
    m.def("loads", &Loads, py::arg("data"), py::arg("name"), py::arg("lenient") = false);
    // A text as vesmark-cli's messages show it: control characters escaped.
    m.def("shown", [](const std::string& text) {
        std::string shown;
        AppendShown(shown, text.c_str());
        return py::str(shown);
    });
    m.attr("version") = VESMARK_VERSION;
}
