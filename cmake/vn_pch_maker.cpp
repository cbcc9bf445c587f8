// The one source of a target that exists to precompile headers other targets
// reuse; it needs no code of its own.
