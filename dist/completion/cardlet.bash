# Bash completion for cardlet: the commands, each command's options and their values, the
# settings' keys, and contact names from the address book the line names (--data-dir, --demo).
# Installed as share/bash-completion/completions/cardlet, which bash-completion loads on the
# first <Tab> after "cardlet".

_cardlet_contacts() {
    # The book that the line's own global options choose, as the command will see it.
    local -a book=()
    local i
    for ((i = 1; i < ${#COMP_WORDS[@]}; i++)); do
        case ${COMP_WORDS[i]} in
            --data-dir) book+=(--data-dir "${COMP_WORDS[i + 1]}") ;;
            --demo) book+=(--demo) ;;
            --address-book) book+=(--address-book "${COMP_WORDS[i + 1]}") ;;
        esac
    done
    command cardlet "${book[@]}" contacts 2>/dev/null | cut -f2
}

_cardlet() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="help contacts search show receive import export send delete options set-option books"
    local globals="--data-dir --demo --address-book --verbose"
    COMPREPLY=()

    case $prev in
        --data-dir | --screenshots)
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        -o | --output | --screenshot | --script | --urls-to)
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --mode)
            COMPREPLY=($(compgen -W "missing update new" -- "$cur"))
            return
            ;;
        --address-book | --use)
            COMPREPLY=($(compgen -W "eds sqlite vdir: default" -- "$cur"))
            [[ $cur == vdir:* ]] && COMPREPLY=($(compgen -P vdir: -d -- "${cur#vdir:}"))
            return
            ;;
        --include | --exclude)
            # A comma-separated list: complete the group after the last comma.
            local done=${cur%"${cur##*,}"}
            COMPREPLY=($(compgen -P "$done" -W "work home private other image notes" \
                -- "${cur##*,}"))
            return
            ;;
    esac

    # The command is the first word that is neither an option nor an option's value.
    local i command=""
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            --data-dir | --address-book | --screenshot | --script | --screenshots | --urls-to) ((i++)) ;;
            -*) ;;
            *)
                command=${COMP_WORDS[i]}
                break
                ;;
        esac
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$globals --help --version --screenshot --script \
                --screenshots --urls-to" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    local options=""
    case $command in
        contacts | search | options) options="--json" ;;
        show) options="--vcard --json" ;;
        receive) options="--mode --preview --json" ;;
        import) options="--mode --dry-run --allow-local-pictures" ;;
        export) options="-o" ;;
        send) options="--include --exclude --print --qr --qr-png" ;;
        delete) options="--yes" ;;
        books) options="--use --json" ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options --help $globals" -- "$cur"))
        return
    fi

    case $command in
        help)
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
            ;;
        import)
            COMPREPLY=($(compgen -f -X '!*.[vV][cC][fF]' -- "$cur") $(compgen -d -- "$cur"))
            ;;
        set-option)
            if [[ $prev == set-option ]]; then
                COMPREPLY=($(compgen -W "$(command cardlet options 2>/dev/null | cut -f1)" \
                    -- "$cur"))
            fi
            ;;
        send | export | delete)
            # Names hold spaces: one candidate a line, each quoted for the shell.
            local IFS=$'\n' name
            for name in $(compgen -W "$(_cardlet_contacts)" -- "$cur"); do
                COMPREPLY+=("$(printf '%q' "$name")")
            done
            ;;
    esac
}

complete -F _cardlet cardlet
