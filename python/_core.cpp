// The core as the Python package `vesmark` sees it: a load that gives a handle,
// the document of --json as Python objects built from the member lists of the
// presentation layer (and as its text, for to_json), and one entry at a time for
// the lazy action sequence. The package (vesmark/__init__.py) makes
// the Python objects of them.
#include <pybind11/pybind11.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <string>
#include <unordered_map>
#include <vector>

#include "Load.h"
#include "Readings.h"
#include "Replay.h"
#include "TextRules.h"
#include "Document.h"
#include "Escapes.h"
#include "Members.h"
#include "Texts.h"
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

// A name made once and kept for the life of the process: entries are read by the
// million, and a new key string for each member of each would dominate. The
// member lists name their members by string literals, so the address is the key:
// a small open table of them, since a general map's lookup costs more than the
// member's own work.
class Keys {
public:
    PyObject* Of(const char* name, bool bytes)
    {
        size_t at = (reinterpret_cast<uintptr_t>(name) >> 2) * 2 + bytes;
        for (;; ++at) {
            Slot& slot = slots_[at & (kSlots - 1)];
            if (slot.name == name && slot.bytes == bytes)
                return slot.key;
            if (slot.name == nullptr) {
                if (++used_ > kSlots / 2)
                    throw std::length_error("more member names than the key table holds");
                PyObject* key = PyUnicode_InternFromString(bytes ? (std::string(name) + "Bytes").c_str() : name);
                if (key == nullptr)
                    throw py::error_already_set();
                slot = {name, bytes, key};
                return key;
            }
        }
    }

private:
    static const size_t kSlots = 1024;
    struct Slot {
        const char* name = nullptr;
        bool bytes = false;
        PyObject* key = nullptr;
    };
    Slot slots_[kSlots];
    size_t used_ = 0;
};

PyObject* Key(const char* name, bool bytes)
{
    static Keys keys;  // used under the GIL only
    return keys.Of(name, bytes);
}

// The game's text by the one rule, as a str: the code points --json writes.
// Python's strict decoder refuses what the rule reads as Windows-1252 (a stray
// byte, an overlong form, a surrogate), so its verdict is the rule's.
PyObject* Str(const char* bytes, size_t n, bool* valid)
{
    PyObject* str = PyUnicode_DecodeUTF8(bytes, static_cast<Py_ssize_t>(n), "strict");
    *valid = str != nullptr;
    if (str != nullptr || !PyErr_ExceptionMatches(PyExc_UnicodeDecodeError))
        return str;
    PyErr_Clear();
    std::string text = TextToUtf8(bytes, n);
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
}

// The texts of one build, made once where they repeat: an entry's time, player
// and action, and most of its parts' names, come again and again, and one str
// holds them all. A table with one place per hash, a text that meets another's
// place taking it: bounded, and a lookup costs a hash and a compare.
class StrCache {
public:
    // slots: a power of two.
    explicit StrCache(size_t slots) : slots_(slots) {}
    StrCache(const StrCache&) = delete;
    StrCache& operator=(const StrCache&) = delete;
    ~StrCache()
    {
        for (Slot& slot : slots_)
            Py_XDECREF(slot.str);
        for (Made& made : numbers_)
            Py_XDECREF(made.str);
        Py_XDECREF(clock_);
    }
    // A new reference to the str of the bytes by the one rule, or null (with a
    // Python error); *valid tells whether the bytes are UTF-8.
    PyObject* Of(const char* bytes, size_t n, bool* valid)
    {
        if (n > kLongest)
            return Str(bytes, n, valid);
        Slot& slot = slots_[Hash(bytes, n) & (slots_.size() - 1)];
        if (slot.str != nullptr && slot.length == n && memcmp(slot.bytes, bytes, n) == 0) {
            *valid = slot.valid;
            Py_INCREF(slot.str);
            return slot.str;
        }
        PyObject* str = Str(bytes, n, valid);
        if (str == nullptr)
            return nullptr;
        Py_XDECREF(slot.str);
        slot.str = str;
        slot.length = n;
        slot.valid = *valid;
        memcpy(slot.bytes, bytes, n);
        Py_INCREF(str);
        return str;
    }

    // A new reference to the game time's text, "00:01:23"; the last one is kept,
    // since entry after entry falls in the same second.
    PyObject* Clock(uint32_t timeMs)
    {
        uint32_t s = timeMs / 1000;
        if (clock_ == nullptr || s != clockSecond_) {
            clockText_.clear();
            AppendGameTime(clockText_, timeMs);
            PyObject* made = PyUnicode_FromStringAndSize(clockText_.data(), static_cast<Py_ssize_t>(clockText_.size()));
            if (made == nullptr)
                return nullptr;
            Py_XDECREF(clock_);
            clock_ = made;
            clockSecond_ = s;
        }
        Py_INCREF(clock_);
        return clock_;
    }

    // A new reference to the int; the last few made are kept (an entry's time
    // comes again in the entries of the same moment).
    PyObject* Number(uint32_t value)
    {
        if (value < 256)
            return PyLong_FromUnsignedLong(value);  // Python keeps these itself
        Made& made = numbers_[value & 15];
        if (made.str == nullptr || made.value != value) {
            PyObject* number = PyLong_FromUnsignedLong(value);
            if (number == nullptr)
                return nullptr;
            Py_XDECREF(made.str);
            made = {value, number};
        }
        Py_INCREF(made.str);
        return made.str;
    }

private:
    static const size_t kLongest = 40;  // longer texts seldom repeat
    // Eight bytes at a step: a byte at a time costs more than the rest of a lookup.
    static size_t Hash(const char* bytes, size_t n)
    {
        const uint64_t k = 0x9E3779B97F4A7C15ull;
        uint64_t hash = n * k;
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t word;
            memcpy(&word, bytes + i, 8);
            hash = (hash ^ word) * k;
            hash ^= hash >> 29;
        }
        uint64_t last = 0;
        memcpy(&last, bytes + i, n - i);
        hash = (hash ^ last) * k;
        return static_cast<size_t>(hash ^ (hash >> 32));
    }
    struct Made {
        uint32_t value = 0;
        PyObject* str = nullptr;
    };
    Made numbers_[16];
    PyObject* clock_ = nullptr;
    uint32_t clockSecond_ = 0;
    InlineText clockText_;  // the text of clockSecond_, made there
    struct Slot {
        PyObject* str = nullptr;
        size_t length = 0;
        bool valid = true;
        char bytes[kLongest];
    };
    std::vector<Slot> slots_;
};


PyObject* Checked(PyObject* object)
{
    if (object == nullptr)
        throw py::error_already_set();
    return object;
}

// The member lists (present/Members.h) as dicts, lists, str, int, bool and None:
// what json.loads makes of --json, without the text between.
class PyWriter {
public:
    // The members go into the dict `into` (borrowed); texts through the cache.
    PyWriter(PyObject* into, StrCache& texts) : at_(into), texts_(texts) {}

    class PartList {
    public:
        PartList(PyWriter& entry, std::string& raw) : list_(Checked(PyList_New(0))), raw_(raw), texts_(entry.texts_) {}
        ~PartList() { Py_XDECREF(list_); }
        PartList(const PartList&) = delete;
        PartList& operator=(const PartList&) = delete;
        // Called from inside the core: a Python error is kept for Parts to raise.
        static void Sink(const ActionPart& part, void* context)
        {
            PartList& list = *static_cast<PartList*>(context);
            if (list.failed_)
                return;
            PyObject* item = PyDict_New();
            if (item == nullptr) {
                list.failed_ = true;
                return;
            }
            try {
                PyWriter writer(item, list.texts_);
                members::Part(writer, part, list.raw_);
                list.failed_ = PyList_Append(list.list_, item) != 0;
            } catch (const py::error_already_set&) {
                list.failed_ = true;
            }
            Py_DECREF(item);
        }

    private:
        friend class PyWriter;
        PyObject* list_;
        std::string& raw_;
        StrCache& texts_;
        bool failed_ = false;
    };

    void Text(const char* name, const char* value)
    {
        size_t n = strlen(value);
        bool valid = true;
        Set(Key(name, false), texts_.Of(value, n, &valid));
        if (!valid)
            Set(Key(name, true), PyUnicode_FromString(HexBytes(value, n).c_str()));
    }
    void TextOrNull(const char* name, const char* value)
    {
        if (value != nullptr)
            Text(name, value);
        else
            Null(name);
    }
    void Number(const char* name, uint32_t value) { Set(Key(name, false), texts_.Number(value)); }
    void Integer(const char* name, int32_t value) { Set(Key(name, false), PyLong_FromLong(value)); }
    void NumberOrNull(const char* name, bool has, uint32_t value)
    {
        if (has)
            Number(name, value);
        else
            Null(name);
    }
    void Bool(const char* name, bool value) { Set(Key(name, false), PyBool_FromLong(value)); }
    void Null(const char* name) { Set(Key(name, false), Py_NewRef(Py_None)); }
    void Clock(const char* name, uint32_t timeMs) { Set(Key(name, false), texts_.Clock(timeMs)); }
    template <typename Members>
    void Object(const char* name, Members members)
    {
        Set(Key(name, false), Made(members));
    }
    template <typename Items, typename Members>
    void Array(const char* name, const Items& items, Members members)
    {
        PyObject* list = Checked(PyList_New(static_cast<Py_ssize_t>(items.size())));
        Py_ssize_t i = 0;
        for (const auto& item : items) {
            PyObject* made;
            try {
                made = Made([&] { members(item); });
            } catch (...) {
                Py_DECREF(list);
                throw;
            }
            PyList_SET_ITEM(list, i++, made);
        }
        Set(Key(name, false), list);
    }
    void Numbers(const char* name, const std::vector<uint32_t>& values)
    {
        PyObject* list = Checked(PyList_New(static_cast<Py_ssize_t>(values.size())));
        for (size_t i = 0; i < values.size(); ++i) {
            PyObject* number = PyLong_FromUnsignedLong(values[i]);
            if (number == nullptr) {
                Py_DECREF(list);
                throw py::error_already_set();
            }
            PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), number);
        }
        Set(Key(name, false), list);
    }
    void Strings(const char* name, const std::vector<std::string>& values)
    {
        PyObject* list = Checked(PyList_New(static_cast<Py_ssize_t>(values.size())));
        for (size_t i = 0; i < values.size(); ++i) {
            bool valid;
            PyObject* text = Str(values[i].c_str(), strlen(values[i].c_str()), &valid);
            if (text == nullptr) {
                Py_DECREF(list);
                throw py::error_already_set();
            }
            PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), text);
        }
        Set(Key(name, false), list);
    }
    template <typename Members>
    void Entries(const char* name, int count, Members members)
    {
        PyObject* list = Checked(PyList_New(count));
        for (int row = 0; row < count; ++row) {
            PyObject* made;
            try {
                made = Made([&] { members(row); });
            } catch (...) {
                Py_DECREF(list);
                throw;
            }
            PyList_SET_ITEM(list, row, made);
        }
        Set(Key(name, false), list);
    }
    void Parts(const char* name, PartList& parts)
    {
        if (parts.failed_)
            throw py::error_already_set();
        Set(Key(name, false), Py_NewRef(parts.list_));
    }
    void DataText(const std::string& name, const char* value, bool withBytes)
    {
        size_t n = strlen(value);
        bool valid;
        PyObject* key = DataKey(name);
        SetOwned(key, Str(value, n, &valid));
        if (withBytes && !valid)
            SetOwned(DataKey(name + "Bytes"), PyUnicode_FromString(HexBytes(value, n).c_str()));
    }
    // A W3MMD number as json.loads reads it: an int, or a float where it has a
    // fraction or an exponent.
    void DataNumber(const std::string& name, const std::string& digits)
    {
        PyObject* key = DataKey(name);
        PyObject* value;
        if (digits.find_first_of(".eE") == std::string::npos) {
            value = PyLong_FromString(digits.c_str(), nullptr, 10);
        } else {
            PyObject* text = PyUnicode_FromString(digits.c_str());
            value = text != nullptr ? PyFloat_FromString(text) : nullptr;
            Py_XDECREF(text);
        }
        SetOwned(key, value);
    }
    template <typename Members>
    void DataObject(const std::string& name, Members members)
    {
        PyObject* key = DataKey(name);
        PyObject* made;
        try {
            made = Made(members);
        } catch (...) {
            Py_DECREF(key);
            throw;
        }
        SetOwned(key, made);
    }

private:
    // Takes the new reference value.
    void Set(PyObject* key, PyObject* value)
    {
        Checked(value);
        int failed = PyDict_SetItem(at_, key, value);
        Py_DECREF(value);
        if (failed != 0)
            throw py::error_already_set();
    }
    // Takes both new references.
    void SetOwned(PyObject* key, PyObject* value)
    {
        if (value == nullptr) {
            Py_DECREF(key);
            throw py::error_already_set();
        }
        int failed = PyDict_SetItem(at_, key, value);
        Py_DECREF(key);
        Py_DECREF(value);
        if (failed != 0)
            throw py::error_already_set();
    }
    static PyObject* DataKey(const std::string& name)
    {
        bool valid;
        return Checked(Str(name.c_str(), strlen(name.c_str()), &valid));
    }
    // A new dict of the members.
    template <typename Members>
    PyObject* Made(Members members)
    {
        PyObject* item = Checked(PyDict_New());
        PyObject* outer = at_;
        at_ = item;
        try {
            members();
        } catch (...) {
            at_ = outer;
            Py_DECREF(item);
            throw;
        }
        at_ = outer;
        return item;
    }

    PyObject* at_;
    StrCache& texts_;
};

// The cyclic collector stopped while a document is made: it would walk the
// growing document at every few hundred new objects, none of which is garbage.
class CollectorPaused {
public:
    CollectorPaused() : was_(PyGC_Disable()) {}
    ~CollectorPaused()
    {
        if (was_)
            PyGC_Enable();
    }

private:
    int was_;
};

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// The object allocator's arenas filled with their pages as they are made, while
// a document is built: the build writes every page of them, and a page taken
// one fault at a time costs the kernel more than all of the build's own work on
// the largest files. The arenas still come from, and go back to, the
// allocator that was set; a kernel without the advice just faults as before.
class ArenasFilled {
public:
    ArenasFilled()
    {
        PyObject_GetArenaAllocator(&was_);
        PyObjectArenaAllocator filled = {this, &Alloc, &Free};
        PyObject_SetArenaAllocator(&filled);
    }
    ~ArenasFilled() { PyObject_SetArenaAllocator(&was_); }
    ArenasFilled(const ArenasFilled&) = delete;
    ArenasFilled& operator=(const ArenasFilled&) = delete;

private:
    static void* Alloc(void* context, size_t size)
    {
        const PyObjectArenaAllocator& was = static_cast<ArenasFilled*>(context)->was_;
        void* arena = was.alloc(was.ctx, size);
        if (arena != nullptr)
            madvise(arena, size, MADV_POPULATE_WRITE);
        return arena;
    }
    static void Free(void* context, void* arena, size_t size)
    {
        const PyObjectArenaAllocator& was = static_cast<ArenasFilled*>(context)->was_;
        was.free(was.ctx, arena, size);
    }
    PyObjectArenaAllocator was_;
};

// The document of --json for this load as Python objects.
py::dict DocumentObjects(const Loaded& loaded, bool withActions)
{
    CollectorPaused paused;
    ArenasFilled filled;
    StrCache texts(4096);
    py::dict document;
    PyWriter writer(document.ptr(), texts);
    members::Game(writer, loaded.replay, loaded.file.c_str(), withActions);
    return document;
}

// The entry at row as the object of the actions array of --json.
py::dict EntryObject(const Loaded& loaded, int row)
{
    const Replay& replay = loaded.replay;
    members::EntryWork work;
    StrCache texts(16);
    py::dict item;
    PyWriter writer(item.ptr(), texts);
    members::Entry(writer, replay, replay.actions.entries[row], OwnFormat(replay) != nullptr, work);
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
        .def("document", &DocumentObjects, py::arg("with_actions") = true)
        .def("count", [](const Loaded& loaded) { return loaded.replay.actions.count; })
        .def("entry", [](const Loaded& loaded, int row) {
            if (row < 0 || row >= loaded.replay.actions.count)
                throw py::index_error("action index out of range");
            return EntryObject(loaded, row);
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
