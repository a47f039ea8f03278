# bash completion for velmora-cli                          -*- shell-script -*-
# Installed as /usr/share/bash-completion/completions/velmora-cli, where the
# bash-completion package finds it on first use. Sourced by hand in a shell
# without that package (from ~/.bashrc), it completes with bash's own means.

# Folders (-d), or folders and the files whose names end in .EXTENSION.
_velmora_cli_filedir()
{
    if declare -F _filedir >/dev/null; then
        _filedir "$@"
        return
    fi
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    if [[ $1 == -d ]]; then
        COMPREPLY=($(compgen -d -- "$cur"))
    else
        COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X "!*.$1" -- "$cur"))
    fi
}

_velmora_cli()
{
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion || return
    else
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD - 1]}
    fi

    local commands="scan sync copy-all entries add-entry remove-entry options schedule undo trust ignore help"
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            scan | sync | copy-all | entries | add-entry | remove-entry | options | schedule | undo | trust | help)
                command=${words[i]}
                break
                ;;
        esac
    done

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands --help -h --version -V" -- "$cur"))
        return
    fi

    case $prev in
        --entry)
            return
            ;;
        --source | --target)
            _velmora_cli_filedir -d
            return
            ;;
        --include | --exclude | --keep-versions | --daily | --add | --remove)
            return
            ;;
        --memory | --empty-folders)
            COMPREPLY=($(compgen -W "on off" -- "$cur"))
            return
            ;;
        --links)
            COMPREPLY=($(compgen -W "keep follow" -- "$cur"))
            return
            ;;
        --conflicts)
            COMPREPLY=($(compgen -W "keep newer" -- "$cur"))
            return
            ;;
    esac

    local options=""
    case $command in
        scan) options="--entry --json --quiet -q --verbose -v --create-missing --no-create-missing --help" ;;
        sync) options="--entry --json --quiet -q --verbose -v --create-missing --no-create-missing --dry-run --conflicts --notify-errors --help" ;;
        copy-all) options="--to-target --to-source --entry --json --quiet -q --verbose -v --help" ;;
        entries) options="--json --help" ;;
        add-entry) options="--source --target --include --exclude --no-subfolders --no-source-to-target --no-target-to-source --help" ;;
        remove-entry) options="--help" ;;
        options) options="--memory --keep-versions --links --empty-folders --json --help" ;;
        schedule) options="--hourly --daily --at-login --when-plugged --off --show --json --help" ;;
        undo) options="--json --help" ;;
        trust) options="--revoke --help" ;;
        ignore) options="--add --remove --list --help" ;;
        help)
            COMPREPLY=($(compgen -W "${commands% help}" -- "$cur"))
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    else
        _velmora_cli_filedir pfl
    fi
} &&
    complete -F _velmora_cli velmora-cli
