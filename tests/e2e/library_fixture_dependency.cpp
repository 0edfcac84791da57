// The DLL that the fixture built with FIXTURE_NEEDS_DEPENDENCY imports.
extern "C" __declspec(dllexport) int fixture_dependency(void) { return 1; }
