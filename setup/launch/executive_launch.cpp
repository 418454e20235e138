// The executive's two ways of starting the current product's setup program.
#include <process.h>

#include <memory>

#include "catalog/executive.h"
#include "launch/launch_thread.h"
#include "util/shell_utilities.h"

int CExecutive::Launch(HWND /*window*/, int productIndex)
{
    if (productIndex == -1)
        return 0;
    int result = 0;
    try {
        const CProduct* product = m_currentProduct;
        if (product == nullptr)
            return 0;
        if (product->PlugIn())
            CopyPlugInFiles(*product);  // a failed copy does not stop the launch
        std::string commandLine = launch::BuildCommandLine(*product);
        if (!commandLine.empty() && launch::StartAndWaitForIdle(commandLine, m_programFolder))
            result = 1;
    } catch (...) {
        ReportApiError("CExecutive::Launch");
    }
    return result;
}

int CExecutive::BeginLaunchThread(HWND form, int /*productIndex*/)
{
    if (m_currentProduct == nullptr)
        return 0;
    try {
        auto params = std::make_unique<launch::LaunchThreadParams>();
        params->executive = this;
        params->product = m_currentProduct;
        params->form = form;
        unsigned id = 0;
        win::Handle thread(reinterpret_cast<HANDLE>(
            _beginthreadex(nullptr, 0, launch::LaunchThread, params.get(), CREATE_SUSPENDED, &id)));
        if (!thread) {
            ReportApiError("CExecutive::Launch");
            return 0;
        }
        params.release();  // the worker owns it now
        ResumeThread(thread.get());
        m_launchThread = std::move(thread);
        return 1;
    } catch (...) {
        ReportApiError("CExecutive::Launch");
    }
    return 0;
}
