# Bash completion for cardlet-vcard-service: its options and the files they take. Installed as
# share/bash-completion/completions/cardlet-vcard-service.

_cardlet_vcard_service() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    case $prev in
        --cert | --key)
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --listen | --threads | --max-connections | --max-per-ip | --trusted-proxy | --timeout)
            return
            ;;
    esac
    COMPREPLY=($(compgen -W "--listen --cert --key --threads --max-connections --max-per-ip \
        --trusted-proxy --timeout --help --version" -- "$cur"))
}
complete -F _cardlet_vcard_service cardlet-vcard-service
