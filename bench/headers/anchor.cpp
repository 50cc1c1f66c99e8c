// The precompiled headers' own target needs a file to compile.
