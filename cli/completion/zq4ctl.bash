# Bash completion for zq4ctl: commands, options, parameter names and port names. The names come
# from zq4ctl itself (its help, 'zq4ctl params' and 'zq4ctl ports'), so they never go stale.

_zq4ctl_commands() {
    "$1" --help 2>/dev/null | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p'
}

_zq4ctl_options() {
    "$1" --help 2>/dev/null | grep -o -- '--[a-z][a-z-]*' | sort -u
}

_zq4ctl_parameters() {
    "$1" params 2>/dev/null | awk 'NR > 1 { print $2 }'
}

_zq4ctl() {
    local program=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local IFS=$'\n'
    COMPREPLY=()
    case $prev in
        -p | --port)
            COMPREPLY=($(compgen -W "$("$program" ports 2>/dev/null)" -- "$cur"))
            return
            ;;
        --set)
            COMPREPLY=($(compgen -S = -W "$(_zq4ctl_parameters "$program")" -- "$cur"))
            compopt -o nospace 2>/dev/null
            return
            ;;
        --record | --output)
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --interval | --timeout)
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_zq4ctl_options "$program")" -- "$cur"))
        return
    fi
    # The command is the first word that is neither an option nor an option's value.
    local i word command="" position=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            -p | --port | --set | --record | --output | --interval | --timeout) ((i++)) ;;
            -*) ;;
            *)
                if [[ -z $command ]]; then command=$word; else ((position++)); fi
                ;;
        esac
    done
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$(_zq4ctl_commands "$program")" -- "$cur"))
        return
    fi
    case $command:$position in
        get:0 | set:0 | reset:0)
            COMPREPLY=($(compgen -W "$(_zq4ctl_parameters "$program")" -- "$cur"))
            ;;
        help:0)
            COMPREPLY=($(compgen -W "$(_zq4ctl_commands "$program")" -- "$cur"))
            ;;
        run:0 | plot:*)
            COMPREPLY=($(compgen -f -- "$cur"))
            ;;
    esac
}

complete -F _zq4ctl zq4ctl
