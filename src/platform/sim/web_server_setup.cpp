/*
 * Lays down a freshly installed IIS 10 on a simulated machine through the Registry and FileSystem
 * interfaces. WriteWebServer first writes the same six InetStp values into each registry view. It
 * then creates the configuration folder and writes the text from DefaultApplicationHostConfig, and
 * finally creates the site and log folders and a start page. Every write goes through Check, so
 * the first failure throws and stops the sequence, and nothing written before it is rolled back
 * here. The configuration text keeps LF line ends in the source and is turned into CRLF by
 * WithCrLf when produced.
 */
#include "platform/sim/web_server_setup.h"

#include <stdexcept>

namespace kestrawl::platform::sim {

namespace {

// Turns any status other than kSuccess into std::runtime_error naming the target, as "cannot write
// " plus the path plus the error's system message, so the caller sees which write failed.
void Check(Win32Error e, const std::string& what) {
  if (e != err::kSuccess) throw std::runtime_error("cannot write " + what + ": " + SystemMessage(e));
}

// LF lines of the text below become CRLF, as the server writes them.
std::string WithCrLf(const char* text) {
  // Copies text up to its NUL and inserts a CR before each LF: "a\nb\n" becomes "a\r\nb\r\n".
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') out += '\r';
    out += *p;
  }
  return out;
}

}  // namespace

std::string DefaultApplicationHostConfig() {
  // The raw literal begins right after its opening parenthesis, so the XML declaration is the
  // first line with nothing before it, and the line break after </configuration> becomes a final
  // CRLF. Paths inside keep %SystemDrive% unexpanded.
  return WithCrLf(R"XML(<?xml version="1.0" encoding="UTF-8"?>
<!--

    IIS configuration sections.

-->

<configuration>

    <configSections>
        <sectionGroup name="system.applicationHost">
            <section name="applicationPools" allowDefinition="AppHostOnly" overrideModeDefault="Deny" />
            <section name="configHistory" allowDefinition="AppHostOnly" overrideModeDefault="Deny" />
            <section name="customMetadata" allowDefinition="AppHostOnly" overrideModeDefault="Deny" />
            <section name="listenerAdapters" allowDefinition="AppHostOnly" overrideModeDefault="Deny" />
            <section name="log" allowDefinition="AppHostOnly" overrideModeDefault="Deny" />
            <section name="sites" allowDefinition="AppHostOnly" overrideModeDefault="Deny" />
            <section name="webLimits" allowDefinition="AppHostOnly" overrideModeDefault="Deny" />
        </sectionGroup>
        <sectionGroup name="system.webServer">
            <section name="defaultDocument" overrideModeDefault="Allow" />
            <section name="directoryBrowse" overrideModeDefault="Allow" />
            <section name="handlers" overrideModeDefault="Deny" />
            <section name="httpErrors" overrideModeDefault="Allow" />
            <section name="modules" allowDefinition="MachineToApplication" overrideModeDefault="Deny" />
            <sectionGroup name="security">
                <section name="access" overrideModeDefault="Deny" />
                <sectionGroup name="authentication">
                    <section name="anonymousAuthentication" overrideModeDefault="Deny" />
                    <section name="basicAuthentication" overrideModeDefault="Deny" />
                    <section name="windowsAuthentication" overrideModeDefault="Deny" />
                </sectionGroup>
                <section name="requestFiltering" overrideModeDefault="Allow" />
            </sectionGroup>
            <section name="staticContent" overrideModeDefault="Allow" />
        </sectionGroup>
    </configSections>

    <system.applicationHost>

        <applicationPools>
            <add name="DefaultAppPool" />
            <applicationPoolDefaults managedRuntimeVersion="v4.0">
                <processModel identityType="ApplicationPoolIdentity" />
            </applicationPoolDefaults>
        </applicationPools>

        <listenerAdapters>
            <add name="http" />
        </listenerAdapters>

        <log>
            <centralBinaryLogFile enabled="true" directory="%SystemDrive%\inetpub\logs\LogFiles" />
            <centralW3CLogFile enabled="true" directory="%SystemDrive%\inetpub\logs\LogFiles" />
        </log>

        <sites>
            <site name="Default Web Site" id="1">
                <application path="/">
                    <virtualDirectory path="/" physicalPath="%SystemDrive%\inetpub\wwwroot" />
                </application>
                <bindings>
                    <binding protocol="http" bindingInformation="*:80:" />
                </bindings>
            </site>
            <siteDefaults>
                <logFile logFormat="W3C" directory="%SystemDrive%\inetpub\logs\LogFiles" />
                <traceFailedRequestsLogging directory="%SystemDrive%\inetpub\logs\FailedReqLogFiles" />
            </siteDefaults>
            <applicationDefaults applicationPool="DefaultAppPool" />
            <virtualDirectoryDefaults allowSubDirConfig="true" />
        </sites>

        <webLimits />

    </system.applicationHost>

    <system.webServer>

        <defaultDocument enabled="true">
            <files>
                <add value="Default.htm" />
                <add value="Default.asp" />
                <add value="index.htm" />
                <add value="index.html" />
                <add value="iisstart.htm" />
            </files>
        </defaultDocument>

        <directoryBrowse enabled="false" />

        <httpErrors lockAttributes="allowAbsolutePathsWhenDelegated,defaultPath">
            <error statusCode="401" prefixLanguageFilePath="%SystemDrive%\inetpub\custerr" path="401.htm" />
            <error statusCode="403" prefixLanguageFilePath="%SystemDrive%\inetpub\custerr" path="403.htm" />
            <error statusCode="404" prefixLanguageFilePath="%SystemDrive%\inetpub\custerr" path="404.htm" />
            <error statusCode="405" prefixLanguageFilePath="%SystemDrive%\inetpub\custerr" path="405.htm" />
            <error statusCode="406" prefixLanguageFilePath="%SystemDrive%\inetpub\custerr" path="406.htm" />
            <error statusCode="412" prefixLanguageFilePath="%SystemDrive%\inetpub\custerr" path="412.htm" />
            <error statusCode="500" prefixLanguageFilePath="%SystemDrive%\inetpub\custerr" path="500.htm" />
            <error statusCode="501" prefixLanguageFilePath="%SystemDrive%\inetpub\custerr" path="501.htm" />
            <error statusCode="502" prefixLanguageFilePath="%SystemDrive%\inetpub\custerr" path="502.htm" />
        </httpErrors>

        <security>
            <access sslFlags="None" />
            <authentication>
                <anonymousAuthentication enabled="true" userName="IUSR" />
                <basicAuthentication enabled="false" />
                <windowsAuthentication enabled="false" />
            </authentication>
            <requestFiltering>
                <fileExtensions allowUnlisted="true" applyToWebDAV="true" />
                <verbs allowUnlisted="true" applyToWebDAV="true" />
                <hiddenSegments applyToWebDAV="true">
                    <add segment="web.config" />
                </hiddenSegments>
            </requestFiltering>
        </security>

        <staticContent lockAttributes="isDocFooterFileName">
            <mimeMap fileExtension=".htm" mimeType="text/html" />
            <mimeMap fileExtension=".html" mimeType="text/html" />
            <mimeMap fileExtension=".css" mimeType="text/css" />
            <mimeMap fileExtension=".js" mimeType="application/javascript" />
        </staticContent>

    </system.webServer>
    <location path="" overrideMode="Allow">
        <system.webServer>
            <modules>
                <add name="StaticFileModule" lockItem="true" />
                <add name="DefaultDocumentModule" lockItem="true" />
                <add name="DirectoryListingModule" lockItem="true" />
                <add name="AnonymousAuthenticationModule" lockItem="true" />
            </modules>
            <handlers accessPolicy="Read, Script">
                <add name="StaticFile" path="*" verb="*" modules="StaticFileModule,DefaultDocumentModule,DirectoryListingModule" resourceType="Either" requireAccess="Read" />
            </handlers>
        </system.webServer>
    </location>
</configuration>
)XML");
}

void WriteWebServer(const MachineFacts& facts, Registry& registry, FileSystem& files) {
  // The k64 view is always written, and a 64-bit OS also gets k32, so a read through either view
  // finds the same values.
  std::vector<RegView> views = {RegView::k64};
  if (facts.os64) views.push_back(RegView::k32);
  const std::string key = "SOFTWARE\\Microsoft\\InetStp";
  for (RegView view : views) {
    // Both helpers capture view and key by reference, so each loop pass writes into its own view;
    // the error target names the value as key\name, e.g. SOFTWARE\Microsoft\InetStp\MajorVersion.
    auto dword = [&](const char* name, uint32_t value) {
      Check(registry.WriteValue(RegRoot::kLocalMachine, key, name, view, RegValue::Dword(value)), key + "\\" + name);
    };
    // The type defaults to REG_SZ; only PathWWWRoot passes kExpandSz.
    auto text = [&](const char* name, const std::string& value, uint32_t type = regtype::kSz) {
      Check(registry.WriteValue(RegRoot::kLocalMachine, key, name, view, RegValue::String(value, type)),
            key + "\\" + name);
    };
    // MajorVersion 10 and MinorVersion 0 together give 10.0, the same version that SetupString and
    // VersionString state as text.
    dword("MajorVersion", 10);
    dword("MinorVersion", 0);
    text("InstallPath", kWebServerInstallPath);
    // Stored with the expandable-string type, so %SystemDrive% stays in the value as written and
    // the type marks it as holding a variable reference.
    text("PathWWWRoot", "%SystemDrive%\\inetpub\\wwwroot", regtype::kExpandSz);
    text("SetupString", "IIS 10.0");
    text("VersionString", "Version 10.0");
  }
  // Copied into a std::string so rfind and substr can split off the folder, everything before the
  // last backslash: C:\Windows\System32\inetsrv\config.
  const std::string config = kApplicationHostConfig;
  // The folder tree is created before the file is written, so the configuration's folder exists
  // when WriteWholeFile runs. Both calls report the full file path as the error target.
  Check(files.CreateFolderTree(config.substr(0, config.rfind('\\'))), config);
  // Writes the CRLF configuration text in one call as the file's whole content.
  Check(files.WriteWholeFile(config, DefaultApplicationHostConfig()), config);
  // These fixed C: paths do not depend on the facts. wwwroot is the site's physical path and
  // logs\LogFiles is the log directory named in the configuration.
  Check(files.CreateFolderTree("C:\\inetpub\\wwwroot"), "C:\\inetpub\\wwwroot");
  Check(files.CreateFolderTree("C:\\inetpub\\logs\\LogFiles"), "C:\\inetpub\\logs\\LogFiles");
  // iisstart.htm is the last of the configuration's default documents and the only one of them
  // written here.
  Check(files.WriteWholeFile("C:\\inetpub\\wwwroot\\iisstart.htm",
                             "<!DOCTYPE html>\r\n<html><head><title>IIS Windows Server</title></head>"
                             "<body></body></html>\r\n"),
        "C:\\inetpub\\wwwroot\\iisstart.htm");
}

}  // namespace kestrawl::platform::sim
