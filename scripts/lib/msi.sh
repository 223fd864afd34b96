# scripts/lib/msi.sh: the Windows Installer package, built from packaging/tarvik-installer.wxs with msitools' wixl.
# Needs scripts/lib/common.sh and the repository root as the current folder.

# What scripts/package-windows needs beyond the Windows build: zip, and for the MSI wixl (builds it) and msitools
# (msibuild adds what wixl does not take, msiinfo shows it, msiextract unpacks it). osslsigncode comes with signing
# (scripts/lib/signing.sh, ensure_osslsigncode).
TARVIK_PACKAGING_PACKAGES=(zip wixl msitools)
# What scripts/test-windows-package needs beyond those: openssl for the test authority, python3 for its responder.
TARVIK_PACKAGE_TEST_PACKAGES=(openssl python3)

# The fixed UpgradeCode of every version (the one in packaging/tarvik-installer.wxs).
msi_upgrade_code() {
    sed -n 's/.*UpgradeCode="\([0-9A-F-]*\)".*/{\1}/p' packaging/tarvik-installer.wxs
}

# Prints the id of the path $1 for the WiX source: a prefix and a hash of the path, so that a file keeps its
# component (and the component GUID that wixl derives from it) from one version to the next.
msi_id() {
    echo "$1_$(printf '%s' "$2" | md5sum | cut -c1-32)"
}

# Writes the elements of the files and folders below $1/$2 (a folder relative to the packaged folder $1, "" for
# the folder itself), each file a component of its own, and collects the component ids in the array msi_components.
msi_directory_elements() {
    local root=$1 relative=$2 entry name path
    for entry in "$root/${relative:+$relative/}"*; do
        name=${entry##*/}
        path=${relative:+$relative/}$name
        # configurations.xml and the empty powershell_scripts\ are declared in the WiX source.
        [ "$path" = configurations.xml ] || [ "$path" = powershell_scripts ] && continue
        if [ -d "$entry" ]; then
            echo "<Directory Id=\"$(msi_id d "$path")\" Name=\"$name\">"
            msi_directory_elements "$root" "$path"
            echo "</Directory>"
        else
            local component
            component=$(msi_id c "$path")
            msi_components+=("$component")
            echo "<Component Id=\"$component\" Guid=\"*\" Win64=\"yes\">"
            echo "<File Id=\"$(msi_id f "$path")\" Name=\"$name\" Source=\"\$(var.Folder)/$path\" KeyPath=\"yes\"/>"
            echo "</Component>"
        fi
    done
}

# Writes the fragment with the component group ApplicationFiles for the packaged folder $1 to the file $2.
msi_files_fragment() {
    local folder=$1 out=$2
    msi_components=()
    {
        echo '<?xml version="1.0" encoding="utf-8"?>'
        echo '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">'
        echo '<Fragment><DirectoryRef Id="APPLICATIONFOLDER">'
        msi_directory_elements "$folder" ""
        echo '</DirectoryRef></Fragment>'
        echo '<Fragment><ComponentGroup Id="ApplicationFiles">'
        local component
        for component in "${msi_components[@]}"; do echo "<ComponentRef Id=\"$component\"/>"; done
        echo '</ComponentGroup></Fragment>'
        echo '</Wix>'
    } >"$out"
}

# Checks that $1 is a version that Windows Installer compares: three numbers, at most 255.255.65535.
msi_check_version() {
    local version=$1
    if ! [[ $version =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] || [ "${BASH_REMATCH[1]}" -gt 255 ] ||
        [ "${BASH_REMATCH[2]}" -gt 255 ] || [ "${BASH_REMATCH[3]}" -gt 65535 ]; then
        echo "error: \"$version\" is no version for Windows Installer (MAJOR.MINOR.BUILD, at most 255.255.65535)" >&2
        return 1
    fi
}

# Builds the package $3 of version $2 from the packaged folder $1; $4 is a folder for the generated files.
msi_build() {
    local folder=$1 version=$2 out=$3 work=$4
    msi_check_version "$version"
    mkdir -p "$work"
    msi_files_fragment "$folder" "$work/files.wxs"
    rm -f "$out"
    # wixl reports unknown attributes as GLib warnings and goes on; the source uses none, so any warning fails.
    # wixl takes the sources' paths as relative to the current folder.
    wixl --arch x64 -D Version="$version" -D Folder="$(realpath --relative-to=. "$folder")" -o "$out" \
        packaging/tarvik-installer.wxs \
        "$work/files.wxs" 2>"$work/wixl.log" || { cat "$work/wixl.log" >&2; return 1; }
    if [ -s "$work/wixl.log" ]; then
        cat "$work/wixl.log" >&2
        echo "error: wixl warned about packaging/tarvik-installer.wxs" >&2
        return 1
    fi
    # What wixl does not take: configurations.xml permanent (16) and never overwritten (128) besides 64-bit (256),
    # and the application folder appended to the machine's PSModulePath (=: set, -: removed on uninstall, *: the
    # system's variable; [~]; appends to what is there and removes only this part again).
    cat >"$work/Environment.idt" <<'IDT'
Environment	Name	Value	Component_
s72	l255	L255	s72
Environment	Environment
ModulePath	=-*PSModulePath	[~];[APPLICATIONFOLDER]	MachineSettings
IDT
    # A rebuild of the same version (a new ProductCode) replaces the installed one too instead of landing beside it in
    # the same folder: the upgrade's maximum version is inclusive (512; a key column, so the row is made anew), as WiX's AllowSameVersionUpgrades makes it.
    msibuild "$out" -i "$work/Environment.idt" \
        -q "UPDATE Component SET Attributes = 400 WHERE Component = 'StartingConfiguration'" \
        -q "DELETE FROM Upgrade WHERE ActionProperty = 'WIX_UPGRADE_DETECTED'" \
        -q "INSERT INTO Upgrade (UpgradeCode, VersionMax, Attributes, ActionProperty) VALUES ('$(msi_upgrade_code)', '$version', 513, 'WIX_UPGRADE_DETECTED')" \
        -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveEnvironmentStrings', 3300)" \
        -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteEnvironmentStrings', 5200)"
}

# Prints the property $2 of the package $1.
msi_property() {
    msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' -v name="$2" '$1 == name { print $2 }'
}
