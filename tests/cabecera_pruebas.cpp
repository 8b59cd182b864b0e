// The precompiled header of the tests is built with this library; it holds no code of its own.
