#pragma once

namespace corbelia {

// The program's own modules: small shared objects that each link one heavy
// library (the media decoders, the picture codecs, the text recogniser) and
// are loaded the first time their feature is used, so that starting the
// program binds none of them. A module "NAME" is the file "libNAME.so", found
// beside the installed program (its library folder) or, in a build tree,
// through the program's run path. Callable from any thread.
class Modules {
public:
    Modules() = delete;

    // The address of `symbol` in the module `name`, loading it the first
    // time; null when it cannot be loaded or lacks the symbol, which is
    // logged once per module. A module, once loaded, stays for the
    // process's life.
    static void* symbol(const char* name, const char* symbol);

    // The table of calls a module hands out through `entry`, a function that
    // takes nothing and returns it; null when the module cannot be loaded.
    template <typename Calls>
    static const Calls* calls(const char* name, const char* entry)
    {
        const auto given = reinterpret_cast<const Calls* (*)()>(symbol(name, entry));
        return given ? given() : nullptr;
    }
};

} // namespace corbelia
