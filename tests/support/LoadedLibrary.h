// One of the shared libraries loaded by itself, as a program would find it, for tests that
// call into the library's own core rather than the test program's. Test thread; kept mapped
// after dlclose, so that the library's process-lifetime globals stay reachable for the leak
// check.
#ifndef ORVEX_TESTS_SUPPORT_LOADEDLIBRARY_H
#define ORVEX_TESTS_SUPPORT_LOADEDLIBRARY_H

#include <dlfcn.h>

class CLoadedLibrary
{
public:
	explicit CLoadedLibrary(const char *path) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {}
	~CLoadedLibrary()
	{
		if (m_handle != nullptr)
			dlclose(m_handle);
	}
	CLoadedLibrary(const CLoadedLibrary &) = delete;
	CLoadedLibrary &operator=(const CLoadedLibrary &) = delete;

	bool Loaded() const { return m_handle != nullptr; }
	// The address of the exported symbol, or null.
	void *Find(const char *symbol) const { return dlsym(m_handle, symbol); }

private:
	void *m_handle;
};

#endif
