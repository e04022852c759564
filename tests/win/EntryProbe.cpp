// A program on the class library's entry. Its application object records how the
// entry ran it; the exit code tells ctest: 0 when InitInstance ran exactly once
// and the application took the executable's name.
#include <cstring>

#include "Platform.h"

namespace {
class ProbeApp : public CWinApp {
public:
    BOOL InitInstance() override
    {
        ++m_calls;
        return FALSE;
    }
    int ExitInstance() override
    {
        if (m_calls != 1)
            return 10 + m_calls;
        return strcmp(m_pszAppName, "entry_probe") == 0 ? 0 : 2;
    }

private:
    int m_calls = 0;
};

ProbeApp theProbe;
}  // namespace
