# scripts/lib/signing.sh: Authenticode signatures with osslsigncode, for the programs, DLLs, the PowerShell module's
# files and the MSI. Needs scripts/lib/common.sh.
#
# The certificate comes from the environment:
#   TARVIK_SIGN_CERT            the code-signing certificate (PEM or DER, with its chain), or a .pfx/.p12 holding
#                               certificate and key
#   TARVIK_SIGN_KEY             its private key (PEM or DER); not with a .pfx/.p12
#   TARVIK_SIGN_PASSWORD_FILE   a file whose first line is the key's (or the .pfx's) password, when it has one; the
#                               password is never given on a command line
#   TARVIK_SIGN_TIMESTAMP_URL   an RFC 3161 time-stamp authority, or instead
#   TARVIK_SIGN_TSA_CERT, TARVIK_SIGN_TSA_KEY   a local time-stamp authority's certificate and key, with which
#                               osslsigncode makes the time stamp itself (for tests)

# PowerShell scripts (.ps1, .psm1, .psd1, .ps1xml) need osslsigncode 2.8 or newer; Debian 12 has 2.5, its backports 2.9.
TARVIK_OSSLSIGNCODE_MINIMUM=2.8

signing_requested() {
    [ -n "${TARVIK_SIGN_CERT:-}" ]
}

# Checks the signing settings, then makes sure that an osslsigncode that signs PowerShell scripts is installed: from
# Debian when its version does, else from Debian's backports of the same release (signed by Debian's archive keys
# like the rest, through apt).
signing_prepare() {
    if [ ! -f "$TARVIK_SIGN_CERT" ]; then
        echo "error: TARVIK_SIGN_CERT=$TARVIK_SIGN_CERT is not a file" >&2
        return 1
    fi
    case ${TARVIK_SIGN_CERT,,} in
        *.pfx | *.p12)
            if [ -n "${TARVIK_SIGN_KEY:-}" ]; then
                echo "error: TARVIK_SIGN_CERT is a PKCS#12 file, which holds the key; TARVIK_SIGN_KEY must be unset" >&2
                return 1
            fi
            ;;
        *)
            if [ -z "${TARVIK_SIGN_KEY:-}" ] || [ ! -f "$TARVIK_SIGN_KEY" ]; then
                echo "error: TARVIK_SIGN_KEY must name the private key of TARVIK_SIGN_CERT" >&2
                return 1
            fi
            ;;
    esac
    if [ -n "${TARVIK_SIGN_PASSWORD_FILE:-}" ] && [ ! -f "$TARVIK_SIGN_PASSWORD_FILE" ]; then
        echo "error: TARVIK_SIGN_PASSWORD_FILE=$TARVIK_SIGN_PASSWORD_FILE is not a file" >&2
        return 1
    fi
    if [ -n "${TARVIK_SIGN_TSA_CERT:-}${TARVIK_SIGN_TSA_KEY:-}" ] &&
        { [ ! -f "${TARVIK_SIGN_TSA_CERT:-}" ] || [ ! -f "${TARVIK_SIGN_TSA_KEY:-}" ]; }; then
        echo "error: TARVIK_SIGN_TSA_CERT and TARVIK_SIGN_TSA_KEY must both name files" >&2
        return 1
    fi
    ensure_osslsigncode
}

# The version of the installed osslsigncode, or nothing.
osslsigncode_version() {
    command -v osslsigncode >/dev/null 2>&1 || return 0
    osslsigncode --version 2>/dev/null | sed -n '1s/^osslsigncode \([0-9][0-9.]*\).*/\1/p'
}

osslsigncode_recent_enough() {
    local version
    version=$(osslsigncode_version)
    [ -n "$version" ] && [ "$(printf '%s\n%s\n' "$TARVIK_OSSLSIGNCODE_MINIMUM" "$version" | sort -V | head -1)" = \
        "$TARVIK_OSSLSIGNCODE_MINIMUM" ]
}

ensure_osslsigncode() {
    osslsigncode_recent_enough && return 0
    ensure_packages osslsigncode
    osslsigncode_recent_enough && return 0
    local codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    if [ -z "$codename" ] || [ ! -f /usr/share/keyrings/debian-archive-keyring.gpg ]; then
        echo "error: osslsigncode $(osslsigncode_version) cannot sign PowerShell scripts; install $TARVIK_OSSLSIGNCODE_MINIMUM or newer" >&2
        return 1
    fi
    echo "osslsigncode $(osslsigncode_version) cannot sign PowerShell scripts; installing it from $codename-backports"
    as_root tee /etc/apt/sources.list.d/tarvik-$codename-backports.sources >/dev/null <<SOURCES
Types: deb
URIs: http://deb.debian.org/debian
Suites: $codename-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    as_root apt-get update -qq
    # Only this package from the backports; everything else stays as the release has it.
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "osslsigncode/$codename-backports"
    if ! osslsigncode_recent_enough; then
        echo "error: osslsigncode $(osslsigncode_version) from $codename-backports cannot sign PowerShell scripts either" >&2
        return 1
    fi
}

# Signs the file $1 in place (SHA-256, with the time stamp when one is set). The certificate's files and the
# password file are named on the command line, never the password.
sign_file() {
    local file=$1
    local signed="$file.signed" arguments=(sign -h sha256 -n "Tarvik Installer")
    case ${TARVIK_SIGN_CERT,,} in
        *.pfx | *.p12) arguments+=(-pkcs12 "$TARVIK_SIGN_CERT") ;;
        *) arguments+=(-certs "$TARVIK_SIGN_CERT" -key "$TARVIK_SIGN_KEY") ;;
    esac
    [ -n "${TARVIK_SIGN_PASSWORD_FILE:-}" ] && arguments+=(-readpass "$TARVIK_SIGN_PASSWORD_FILE")
    if [ -n "${TARVIK_SIGN_TIMESTAMP_URL:-}" ]; then
        arguments+=(-ts "$TARVIK_SIGN_TIMESTAMP_URL")
    elif [ -n "${TARVIK_SIGN_TSA_CERT:-}" ]; then
        arguments+=(-TSA-certs "$TARVIK_SIGN_TSA_CERT" -TSA-key "$TARVIK_SIGN_TSA_KEY")
    fi
    rm -f "$signed"
    local output
    if ! output=$(osslsigncode "${arguments[@]}" -in "$file" -out "$signed" 2>&1); then
        rm -f "$signed"
        echo "error: signing $file failed:" >&2
        echo "$output" >&2
        return 1
    fi
    mv "$signed" "$file"
}

# Signs every program, DLL and PowerShell file below the folder $1.
sign_folder() {
    local count=0 file
    while IFS= read -r -d '' file; do
        sign_file "$file"
        count=$((count + 1))
    done < <(find "$1" -type f \( -iname '*.exe' -o -iname '*.dll' -o -iname '*.ps1' -o -iname '*.psm1' \
        -o -iname '*.psd1' -o -iname '*.ps1xml' \) -print0 | sort -z)
    echo "Signed $count files in $1"
}

# Verifies the signature of $1 against the authorities in the PEM file $2 (and the time stamp's against $3, when
# given); prints one line with the result and answers whether it holds.
verify_file() {
    local file=$1 ca=$2 tsa_ca=${3:-}
    local arguments=(verify -CAfile "$ca" -ignore-cdp -in "$file")
    [ -n "$tsa_ca" ] && arguments+=(-TSA-CAfile "$tsa_ca")
    local output status=0
    output=$(osslsigncode "${arguments[@]}" 2>&1) || status=$?
    if [ "$status" -eq 0 ] && grep -q "^Signature verification: ok" <<<"$output" &&
        { [ -z "$tsa_ca" ] || grep -q "^Timestamp Server Signature verification: ok" <<<"$output"; }; then
        local timestamp
        timestamp=$(sed -n 's/^[[:space:]]*Timestamp time: //p' <<<"$output" | head -1)
        echo "verified: $file${timestamp:+ (time stamp $timestamp)}"
        return 0
    fi
    echo "NOT verified: $file ($(grep -m1 -i -E 'failed|error|mismatch|no signature' <<<"$output" || echo "exit $status"))"
    return 1
}
