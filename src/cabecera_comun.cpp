// The target that owns the modules' shared precompiled header; it has no code of its own.
